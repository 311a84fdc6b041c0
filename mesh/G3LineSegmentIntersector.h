// Sweep-line intersection of segments projected on two coordinate axes.
#ifndef TRELVIK_MESH_G3LINESEGMENTINTERSECTOR_H
#define TRELVIK_MESH_G3LINESEGMENTINTERSECTOR_H

#include <cstddef>
#include <vector>

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GMemoryAllocator.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>

// Receives the intersections found by G3LineSegmentIntersector, one call
// each: the point, the data of the segment being inserted and of the active
// segment it meets, and the parameter of the point on each (0 at a segment's
// start, 1 at its end).
class TRELVIK_API G3IntersectionPointLoader {
public:
    G3IntersectionPointLoader() {}
    G3IntersectionPointLoader(const G3IntersectionPointLoader&) {}
    G3IntersectionPointLoader& operator=(const G3IntersectionPointLoader&) { return *this; }
    virtual ~G3IntersectionPointLoader() {}

    virtual void LoadPoint(const double* point, void* datum1, void* datum2, double t1, double t2) = 0;
};

// One segment record of the sweep, made in the intersector's arena. Its
// start is the end point with the smaller coordinate on the sweep axis (the
// first point given on a tie). The line is normalA * X[a] + normalB * X[b] +
// offset = 0 in the projection.
class TRELVIK_API G3Segment : public GObj {
public:
    G3Segment(const double* p, const double* q, void* datum, int a, int b);

    void* GetDatum() const { return m_pDatum; }
    const double* GetStart() const { return m_Start; }
    const double* GetEnd() const { return m_End; }
    double GetNormalA() const { return m_dNormalA; }
    double GetNormalB() const { return m_dNormalB; }
    double GetOffset() const { return m_dOffset; }
    double GetLength() const { return m_dLength; }
    const double* GetBoxMin() const { return m_BoxMin; }
    const double* GetBoxMax() const { return m_BoxMax; }
    int GetMajorAxis() const { return m_nMajorAxis; }

private:
    friend class G3LineSegmentIntersector;

    void* m_pDatum;
    double m_Start[3];
    double m_End[3];
    double m_dNormalA;
    double m_dNormalB;
    double m_dOffset;
    double m_dLength;
    double m_BoxMin[3];
    double m_BoxMax[3];
    int m_nMajorAxis;
};

// Finds crossings, end points lying strictly inside other segments and the
// ends of collinear overlaps in the projection on axes a and b, sweeping
// along b. End points shared by two segments are never reported. The
// intersector is itself the arena of its segment records.
class TRELVIK_API G3LineSegmentIntersector : public GMemoryAllocator {
public:
    G3LineSegmentIntersector(int a, int b);
    ~G3LineSegmentIntersector() override;

    G3LineSegmentIntersector(const G3LineSegmentIntersector&) = delete;
    G3LineSegmentIntersector& operator=(const G3LineSegmentIntersector&) = delete;

    // Adds the segment p-q when its length in the projection exceeds the
    // tolerance; shorter ones are ignored.
    void AddSegment(const double* p, const double* q, void* datum);

    void FindIntersections(G3IntersectionPointLoader* loader);
    bool IntersectionExists();

    int GetSegmentCount() { return m_Segments.size(); }

protected:
    // The searches with a choice of sweep. indexed = true is what the public
    // searches do where the active list grows long: an ordered sweep lists the
    // pairs of segments that come near each other, and only those are
    // tested, in the order in which the plain sweep would test them (by the
    // new segment, then down its active list, simulated without the tests).
    // indexed = false tests every new segment against the whole active
    // list. Both report the same intersections in the same order; the plain
    // sweep is kept as the reference that the tests compare with.
    void FindIntersections(G3IntersectionPointLoader* loader, bool indexed);
    bool IntersectionExists(bool indexed);

    // The plain sweep with every pair tested: a segment that repeats the
    // one tested just before it (the same ends, bit for bit) is tested like
    // it rather than given its reports again. The reference of that replay.
    void FindIntersectionsTestingEveryPair(G3IntersectionPointLoader* loader);

    static int ScanCmp(const void* a, const void* b, const void* context);
    bool GetNextInsertionPoint();
    void _FindIntersections(G3IntersectionPointLoader* loader);
    bool _IntersectionExists();
    void FindIntersection(G3IntersectionPointLoader* loader, G3Segment* s);
    void RemoveOldSegments();

private:
    G3LineSegmentIntersector();
    void StartSweep();
    // The whole sweep, reporting to loader; with stop, it ends as soon as
    // *stop turns true after a segment has been tested, and answers true.
    bool Sweep(G3IntersectionPointLoader* loader, const bool* stop);
    // With choose, it runs the plain sweep instead where the active list
    // stays short enough for its scan to cost less.
    bool SweepIndexed(G3IntersectionPointLoader* loader, const bool* stop, bool choose);
    // The test of new segment S against active segment T.
    void TestPair(G3IntersectionPointLoader* loader, G3Segment* S, G3Segment* T);
    // The active list grows and shrinks through these, so that the spans
    // on axis a of its segments stay packed in the same order.
    void AddActive(G3Segment* s);
    void RemoveActiveSpan(int k);

    GArrayCollection m_Segments;
    GArrayCollection m_Active;
    GArrayCollection m_Batch;
    // Box minimum and maximum on axis a of each active segment, two entries
    // per segment in the order of the active list.
    std::vector<double> m_ActiveSpan;
    int m_nA;
    int m_nB;
    double m_dSweepPosition;
    int m_nNext;
    // Which sweep the next search runs: the plain one, the ordered one, or
    // the one the size of the active list makes cheaper.
    enum { kPlainSweep, kIndexedSweep, kChosenSweep };
    int m_nSweep = kChosenSweep;
    // Whether the plain sweep gives a repeated segment the reports of the
    // one before it instead of testing it again.
    bool m_bReplayRepeats = true;
};

#endif
