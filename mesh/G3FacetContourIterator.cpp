/*
 * Splits a facet's loop into separate contours through G3EdgeList::FormContours, keeps them in its
 * own array, and hands them out through an array walker over that array.
 */
#include <trelvik/mesh/G3FacetContourIterator.h>

#include <trelvik/mesh/G3EdgeList.h>
#include <trelvik/mesh/G3Facet.h>

G3FacetContourIterator::G3FacetContourIterator() : contours(), walker(&contours) {}

G3FacetContourIterator::G3FacetContourIterator(G3Facet* facet) : contours(), walker() {
    // A null facet leaves the array empty, so hasNext() is false from the start.
    if (facet != nullptr) {
        G3EdgeList loop(facet);
        loop.FormContours(&contours);
    }
    // Started only now: the walker captures the filled array.
    walker.init(&contours);
}

G3FacetContourIterator::~G3FacetContourIterator() { contours.clear(true); }

bool G3FacetContourIterator::hasNext() { return walker.hasNext(); }

GObj* G3FacetContourIterator::next() { return walker.next(); }
