// Results of ray tests: the host's interface and the kernel's nearest-hit
// result with its sorted list of hits.
#ifndef TRELVIK_OPERATIONS_G3RAYTRACERESULT_H
#define TRELVIK_OPERATIONS_G3RAYTRACERESULT_H

#include <trelvik/foundation/TrelvikExport.h>

class G3Edge;
class G3Facet;
class G3Vertex;

// Receives the hits of a reporting ray test. Each operation answers whether
// the hit was taken as the new nearest one. The curvature axes may be null.
class TRELVIK_API G3RayTraceResult {
public:
    virtual ~G3RayTraceResult();
    // The point from which distances are measured.
    virtual void SetEyePosition(double x, double y, double z) = 0;
    // A hit inside a facet.
    virtual bool FindFacet(const double* point, const double* normal, const double* axis1,
                           const double* axis2, G3Facet* facet) = 0;
    // A hit on an object that is not a mesh element (the host's own).
    virtual bool FindObject(const double* point, const double* normal, const double* axis1,
                            const double* axis2, void* object, void* modelerData) = 0;
    virtual bool FindEdge(const double* point, const double* normal, G3Edge* edge) = 0;
    virtual bool FindVertex(const double* point, const double* normal, G3Vertex* vertex) = 0;
};

// One facet or object hit of a G3RayTraceMetricResult's list. Made with
// distance -1 and zero axes and pointers, then filled.
struct TRELVIK_API G3RayTraceHit {
    double distance = -1;
    double point[3] = {0, 0, 0};
    double normal[3] = {0, 0, 0};
    // Zero when the hit gave no axes.
    double axis1[3] = {0, 0, 0};
    double axis2[3] = {0, 0, 0};
    // Null for an object hit.
    G3Facet* facet = nullptr;
    // Both null for a facet hit.
    void* object = nullptr;
    void* modelerData = nullptr;
    // The next record, at the same or a greater distance; null at the end.
    G3RayTraceHit* next = nullptr;
};

// Keeps the hit nearest to the eye (a hit replaces it only when strictly
// nearer; the first hit is always taken) and a list of every facet and
// object hit in ascending order of distance, among equal distances the
// newest first. Edge and vertex hits may become the nearest but add no
// record. Fields that a taken hit does not name keep their earlier values.
//
// Not copyable: it owns its list.
class TRELVIK_API G3RayTraceMetricResult : public G3RayTraceResult {
public:
    // Hit kinds.
    static constexpr int HIT_NONE = 0;
    static constexpr int HIT_FACET = 1;
    static constexpr int HIT_EDGE = 2;
    static constexpr int HIT_VERTEX = 3;
    static constexpr int HIT_OBJECT = 4;

    // No hit yet; the eye at the origin until SetEyePosition.
    G3RayTraceMetricResult();
    explicit G3RayTraceMetricResult(double* const eye);
    G3RayTraceMetricResult(const G3RayTraceMetricResult&) = delete;
    G3RayTraceMetricResult& operator=(const G3RayTraceMetricResult&) = delete;
    // Deletes every record of the hit list.
    ~G3RayTraceMetricResult() override;

    // Sets the eye; the hits gathered so far stay.
    void SetEyePosition(double x, double y, double z) override;
    bool FindFacet(const double* point, const double* normal, const double* axis1, const double* axis2,
                   G3Facet* facet) override;
    bool FindObject(const double* point, const double* normal, const double* axis1, const double* axis2,
                    void* object, void* modelerData) override;
    bool FindEdge(const double* point, const double* normal, G3Edge* edge) override;
    bool FindVertex(const double* point, const double* normal, G3Vertex* vertex) override;

    // -1 while there is no hit.
    double GetDistance() const { return distance; }
    int GetHitKind() const { return kind; }
    double HitPointGetX() const { return point[0]; }
    double HitPointGetY() const { return point[1]; }
    double HitPointGetZ() const { return point[2]; }
    double HitPointNormalGetX() const { return normal[0]; }
    double HitPointNormalGetY() const { return normal[1]; }
    double HitPointNormalGetZ() const { return normal[2]; }
    double HitCurvAxis1GetX() const { return axis1[0]; }
    double HitCurvAxis1GetY() const { return axis1[1]; }
    double HitCurvAxis1GetZ() const { return axis1[2]; }
    double HitCurvAxis2GetX() const { return axis2[0]; }
    double HitCurvAxis2GetY() const { return axis2[1]; }
    double HitCurvAxis2GetZ() const { return axis2[2]; }
    G3Facet* GetHitFacet() const { return facet; }
    G3Edge* GetHitEdge() const { return edge; }
    void* GetHitObject() const { return object; }
    void* GetModelerData() const { return modelerData; }
    // The nearest record (null when the list is empty); walk on through next.
    G3RayTraceHit* GetFirstHit() const { return hitList; }

private:
    double DistanceTo(const double* p) const;
    // Takes a hit at distance d when there is none yet or d is strictly
    // smaller; copies point and normal. False when not taken.
    bool Take(double d, const double* p, const double* n);
    void TakeAxes(const double* a1, const double* a2);
    // A new record, linked before the first record that is not nearer.
    G3RayTraceHit* Insert(double d, const double* p, const double* n, const double* a1, const double* a2);

    double distance;
    double point[3];
    double normal[3];
    double axis1[3];
    double axis2[3];
    G3Edge* edge;
    G3Facet* facet;
    void* object;
    void* modelerData;
    int kind;
    G3RayTraceHit* hitList;
    double eye[3];
};

#endif
