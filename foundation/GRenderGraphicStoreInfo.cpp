/*
 * Defines the pool of the render record and its ownership of the luminance frames, which the
 * record deletes when it is destroyed or when another collection is set.
 */
#include <trelvik/foundation/GRenderGraphicStoreInfo.h>

#include <trelvik/foundation/GCollection.h>

TRELVIK_DEFINE_POOL(GRenderGraphicStoreInfo, "GRenderGraphicStoreInfo", 8192);

GRenderGraphicStoreInfo::GRenderGraphicStoreInfo()
    : GRenderGraphicStoreInfo(0, 0) {}

GRenderGraphicStoreInfo::GRenderGraphicStoreInfo(int render, int layer)
    : GObj(0),
      renderId(render),
      graphic(0),
      listPosition(0),
      color(0),
      layerId(layer),
      penWidth(0.0),
      luminanceFrames(nullptr),
      graphicId(0) {}

GRenderGraphicStoreInfo::~GRenderGraphicStoreInfo() {
    delete luminanceFrames;
    luminanceFrames = nullptr;
}

void GRenderGraphicStoreInfo::SetLuminanceFrames(GArrayCollection* frames) {
    // Without this check, setting the collection already held would delete it and keep a dangling
    // pointer.
    if (frames == luminanceFrames)
        return;
    delete luminanceFrames;
    luminanceFrames = frames;
}
