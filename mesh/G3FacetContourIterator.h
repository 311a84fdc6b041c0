// Walks the closed contours of a facet's loop: the outline and each hole
// separately, with bridge edges cancelled.
#ifndef TRELVIK_MESH_G3FACETCONTOURITERATOR_H
#define TRELVIK_MESH_G3FACETCONTOURITERATOR_H

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

class G3Facet;

// Yields G3EdgeList contours, owned by the iterator and deleted with it:
// next() hands out a contour that is valid while the iterator lives. The
// contours name the facet's vertices and carry the facet's flags and
// surface number, but no plane or box. Not copyable (a copy would delete the
// contours twice).
class TRELVIK_API G3FacetContourIterator : public GIterator {
public:
    explicit G3FacetContourIterator(G3Facet* facet);
    G3FacetContourIterator(const G3FacetContourIterator&) = delete;
    G3FacetContourIterator& operator=(const G3FacetContourIterator&) = delete;
    // Deletes the contours.
    ~G3FacetContourIterator() override;

    bool hasNext() override;
    GObj* next() override;
    void remove() override {}
    void init(GCollection*) override {}

    // Number of contours found.
    int GetContourCount() const { return contours.size(); }

protected:
    // An iterator without contours.
    G3FacetContourIterator();

    GArrayCollection contours;
    GArrayCollectionIterator walker;
};

#endif
