// The record a host keeps for each graphic it renders.
#ifndef TRELVIK_FOUNDATION_GRENDERGRAPHICSTOREINFO_H
#define TRELVIK_FOUNDATION_GRENDERGRAPHICSTOREINFO_H

#include <trelvik/foundation/GHeap.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

class GArrayCollection;

// Objects come from the class pool "GRenderGraphicStoreInfo" or from an
// arena. Every field the constructor does not take starts at zero, however
// the object was allocated. The record owns its luminance frames.
class TRELVIK_API GRenderGraphicStoreInfo : public GObj {
    TRELVIK_POOLED_CLASS(GRenderGraphicStoreInfo)
public:
    GRenderGraphicStoreInfo(int renderId, int layerId);
    ~GRenderGraphicStoreInfo() override;

    GRenderGraphicStoreInfo(const GRenderGraphicStoreInfo&) = delete;
    GRenderGraphicStoreInfo& operator=(const GRenderGraphicStoreInfo&) = delete;

    int GetRenderId() const { return renderId; }
    int GetLayerId() const { return layerId; }
    int GetListPos() const { return listPosition; }
    void SetListPos(int position) { listPosition = position; }
    int GetGraphic() const { return graphic; }
    void SetGraphic(int g) { graphic = g; }
    int GetColor() const { return color; }
    void SetColor(int c) { color = c; }
    double GetPenWidth() const { return penWidth; }
    void SetPenWidth(double width) { penWidth = width; }
    long GetGraphicID() const { return graphicId; }
    void SetGraphicID(long id) { graphicId = id; }

    // The collection stays owned by the record.
    GArrayCollection* GetLuminanceFrames() const { return luminanceFrames; }
    // Deletes the collection held so far and takes ownership of frames (null
    // leaves none). Passing the collection already held changes nothing.
    void SetLuminanceFrames(GArrayCollection* frames);

private:
    GRenderGraphicStoreInfo();

    int renderId;
    int graphic;
    int listPosition;
    int color;
    int layerId;
    double penWidth;
    GArrayCollection* luminanceFrames;
    long graphicId;
};

#endif
