// The host's hit data on surfaces: a pair of untyped host pointers that
// follows surfaces as they are opened and copied.
#ifndef TRELVIK_MESH_G3ACISHITDATAPROVIDER_H
#define TRELVIK_MESH_G3ACISHITDATAPROVIDER_H

#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Obj.h>

// One surface's datum: the two host pointers (not owned).
struct TRELVIK_API G3AcisHitData {
    void* first = nullptr;
    void* second = nullptr;
};

// Provider of the host hit data: one process-wide instance with a current
// pair (first, second), empty while both are null. Only surfaces
// (G3OBJ_TYPE_SURFACE) carry its datum. Registered on first use by
// G3Surface::SetExtAcisHitData.
class TRELVIK_API G3AcisHitDataProvider : public G3ExDataProvider {
public:
    static G3AcisHitDataProvider* GetInstance();
    // Registers the instance with the element root unless it is registered.
    static void Register();

    // Deletes a datum (nothing for null).
    void DeleteData(void* record) override;
    // Surfaces only: an existing datum takes the current pair; otherwise a
    // non-empty current pair gives a new datum.
    void OnOpen(G3Obj* element) override;
    // For a surface the current pair becomes its datum, or (null, null) when
    // it has none; for a null element also (null, null); other elements
    // change nothing.
    void OnSet(G3Obj* element) override;
    // Does nothing: host pointers do not move.
    void OnTransform(G3Obj* element, double matrix[4][4]) override;
    // Both surfaces and the source has a datum: the destination's datum
    // (made when missing) takes the source's pair.
    void OnCopy(G3Obj* destination, G3Obj* source) override;

    void SetCurrent(void* first, void* second);
    void* GetCurrentFirst() const { return current.first; }
    void* GetCurrentSecond() const { return current.second; }
    bool IsEmpty() const { return current.first == nullptr && current.second == nullptr; }
    // The element's datum, null when it has none.
    G3AcisHitData* GetData(const G3Obj* element);

    G3AcisHitDataProvider(const G3AcisHitDataProvider&) = delete;
    G3AcisHitDataProvider& operator=(const G3AcisHitDataProvider&) = delete;

private:
    G3AcisHitDataProvider() = default;

    G3AcisHitData current;
};

#endif
