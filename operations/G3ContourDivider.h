// Division of planar contours into simple closed contours: outlines and
// holes, optionally with every hole bridged into its outline.
#ifndef TRELVIK_OPERATIONS_G3CONTOURDIVIDER_H
#define TRELVIK_OPERATIONS_G3CONTOURDIVIDER_H

#include <cstdint>
#include <vector>

#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

class G3Edge;
class G3EdgeList;
class G3Surface;
class GArrayCollection;

// Takes planar contours from the host edge by edge, splits each at its
// self-crossings into simple closed contours, classifies them as outlines
// and holes, bridges the holes into their outlines (mode 1), orients the
// outlines one way and the holes the other, and hands the results back edge
// by edge through the five virtual output operations, which the host
// overrides (they do nothing here).
//
// Calling order: BeginLoad; for each contour BeginLoadContour, LoadEdge for
// each edge in order around it, EndLoadContour; then EndLoad, which calls
// the output operations and returns the divider to idle. A LoadEdge outside
// BeginLoad or outside a contour does nothing; a BeginLoad during a load
// discards that load first. The output operations must not call the
// loading operations of the same divider: the results they are handed
// belong to the load that EndLoad is ending.
//
// Each edge carries the host's flags word and one value at each end, both
// given back whole: the values are not cut to 32 bits, and the flag bits
// that the contour walk uses as transient marks are kept aside while the
// contours are divided. The only change to a flags word is the move of the
// form-making bit when a contour is sent reversed (ReverseContourFlags).
// Vertices made where edges cross carry the value 0.
//
// Invariants while loading:
//  1. Every loaded edge has two vertices of its own in the work surface,
//     whose ids index the value table (ids of crossing vertices, added
//     later, lie beyond it).
//  2. The current contour, once its load ends, is in the contour
//     collection or deleted: nothing loaded is owned twice.
//
// Not copyable: a copy would share and doubly delete the contours and the
// work surface.
class TRELVIK_API G3ContourDivider : public GObj {
public:
    // How an edge meets its neighbour at one end, as given to UnloadEdge.
    // A break: the drawn line ends or changes style there.
    static constexpr int CORNER_KIND_BREAK = 1;
    // The line runs on (or the edge itself is not drawn).
    static constexpr int CORNER_KIND_CONTINUOUS = 2;
    // Bits of an edge's flags word that must match between two visible
    // neighbours for the line to run on.
    static constexpr long CORNER_STYLE_BITS = 0x70;

    // Mode 1, no contour, no work surface, bridge flags 0.
    G3ContourDivider();
    G3ContourDivider(const G3ContourDivider&) = delete;
    G3ContourDivider& operator=(const G3ContourDivider&) = delete;
    // Discards any load in progress.
    ~G3ContourDivider() override;

    // Starts a load (discarding one in progress). mode 1 bridges holes into
    // their outlines with edges of the flags word bridgeFlags; any other mode
    // only classifies them.
    void BeginLoad(int mode, int bridgeFlags);
    // Opens a new contour unless one is open (and only during a load).
    void BeginLoadContour();
    // Appends the edge p -> q to the open contour.
    void LoadEdge(double* p, double* q, int flags, unsigned long valueP, unsigned long valueQ);
    // Closes the open contour; an empty one is dropped.
    void EndLoadContour();
    // Divides the loaded contours, calls the output operations (none when
    // nothing was loaded) and ends the load.
    void EndLoad();

    // --- output, called only from inside EndLoad -------------------------
    // Once, before the first contour.
    virtual void BeginUnload();
    // At the start of each result contour; isHole for a hole.
    virtual void BeginUnloadContour(int edgeCount, bool isHole);
    // Each edge of the contour in order, from p to q, with the corner kind at
    // each end, its flags word and the value of each end.
    virtual void UnloadEdge(double* p, int kindP, double* q, int kindQ, int flags, unsigned long valueP,
                            unsigned long valueQ);
    // At the end of each result contour.
    virtual void EndUnloadContour();
    // Once, after the last contour.
    virtual void EndUnload();

protected:
    // Deletes the loaded contours, the open one and the work surface; mode 1
    // and bridge flags 0 again.
    void Clear();

    // Orientation of the contour on its projection axes, read at its first
    // point of greatest first coordinate (the points are the first vertices
    // of the edges): 1 or -1, opposite to the sign of the doubled area
    // (counter-clockwise gives -1), 0 when no turn there is definite.
    int GetSignOfOrientedSquare(G3EdgeList* contour);
    // Prepares a contour to be sent reversed: the form-making bit of each
    // edge moves to the edge after it in stored order, the last edge's bit
    // to edge 0. The other bits stay.
    void ReverseContourFlags(G3EdgeList* contour);
    // The corner kind of edge e at the end it shares with its neighbour n.
    static int GetCornerKind(G3Edge* e, G3Edge* n);

    std::int32_t mode;
    G3EdgeList* currentContour;
    GArrayCollection* contours;
    G3Surface* workSurface;
    std::int32_t bridgeFlags;

private:
    // Value of a vertex of the work surface (0 for crossing vertices).
    unsigned long ValueOf(G3Edge* e, bool second) const;
    // Sends one result contour through the output operations.
    void UnloadContour(G3EdgeList* contour, bool isHole, bool reversed);

    // The host's value of each loaded vertex, by vertex id (invariant 1).
    std::vector<unsigned long> values;
};

#endif
