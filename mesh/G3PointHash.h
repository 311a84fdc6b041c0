// Uniform grids that find coincident points, texture coordinates and planes.
// A grid size n below 1 counts as 1; the constructors throw std::length_error
// when the n x n (or n x n x n) cells would not fit an int.
#ifndef TRELVIK_MESH_G3POINTHASH_H
#define TRELVIK_MESH_G3POINTHASH_H

#include <trelvik/foundation/GCollection.h>
#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GMemoryAllocator.h>
#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/G3Point.h>

class G3Facet;

// One entry of a grid cell's chain, made in the hash's arena.
class TRELVIK_API G3PointHashItem : public GObj {
public:
    G3PointHashItem(G3PointHashItem* next, G3Obj* object) : GObj(0), m_pNext(next), m_pObject(object) {}
    G3PointHashItem* GetNext() const { return m_pNext; }
    G3Obj* GetObject() const { return m_pObject; }

private:
    G3PointHashItem* m_pNext;
    G3Obj* m_pObject;   // not owned
};

// n x n grid of points over x and y. Every point is listed in each cell that
// its tolerance box meets, so a lookup scans the one cell of the position.
// Cell indices are clamped into the grid, so positions outside the box given
// at construction land in the border cells. Not copyable.
class TRELVIK_API G2PointHash : public GObj {
public:
    G2PointHash(int n, double* min, double* max, double tolerance);
    ~G2PointHash() override;

    G2PointHash(const G2PointHash&) = delete;
    G2PointHash& operator=(const G2PointHash&) = delete;

    virtual int GetHashCode(double* p);
    virtual int GetHashCode(G3Point* point);
    virtual void AddWithoutTest(G3Point* point);

    // A stored point equal to `point`, or null after storing `point`.
    G3Point* Add(G3Point* point);
    G3Point* Exists(double* p);
    bool Exists(double* p, GArrayCollection* found);
    G3Point* Exists(G3Point* point);
    bool Exists(G3Point* point, GArrayCollection* found);

    // Chain head of a cell; null for indices outside the grid.
    G3PointHashItem* GetCell(int col, int row);
    void GetCellEnvelope(GEnvelope* box, int col, int row);
    int GetQGrid() const { return m_nQGrid; }
    int GetHashSize() const { return m_nHashSize; }
    double GetTolerance() const { return m_dTolerance; }
    const GEnvelope& GetEnvelope() const { return m_Envelope; }
    const double* GetCellSize() const { return m_CellSize; }
    // Truncation toward zero (values beyond the int range are clamped).
    static int Round(double v);

protected:
    G2PointHash();
    void Init(int n, double* min, double* max, double tolerance, int dimensions);
    // Cell of a coordinate on one axis, clamped into 0..n-1.
    int CellOf(double coordinate, int axis) const;

    GMemoryAllocator* m_pAllocator;
    int m_nHashSize;
    G3PointHashItem** m_pHash;
    int m_nQGrid;
    GEnvelope m_Envelope;
    double m_CellSize[3];
    double m_dTolerance;
};

// n x n x n grid of points.
class TRELVIK_API G3PointHash : public G2PointHash {
public:
    G3PointHash(int n, double* min, double* max, double tolerance);
    ~G3PointHash() override;

    int GetHashCode(double* p) override;
    int GetHashCode(G3Point* point) override;
    void AddWithoutTest(G3Point* point) override;

    using G2PointHash::GetCell;
    G3PointHashItem* GetCell(int col, int row, int layer);
    // Empties `found` and appends, once each, every point listed in a cell
    // that overlaps the region (candidates, no exact test).
    void GetItems(GEnvelope* region, GArrayCollection* found);

protected:
    G3PointHash();
};

// n x n grid of texture coordinates over u and v. Not copyable.
class TRELVIK_API G3TexCooHash : public GObj {
public:
    // u and v are the first two values of the corner arrays.
    G3TexCooHash(int n, double* min, double* max, double tolerance);
    ~G3TexCooHash() override;

    G3TexCooHash(const G3TexCooHash&) = delete;
    G3TexCooHash& operator=(const G3TexCooHash&) = delete;

    virtual int GetHashCode(G3TexCoo* t);
    // A stored texture coordinate equal to t, or null after storing t.
    G3TexCoo* Add(G3TexCoo* t);
    int GetQGrid() const { return m_nQGrid; }

protected:
    void AddWithoutTest(G3TexCoo* t);
    int CellOf(double value, int axis) const;

    GMemoryAllocator* m_pAllocator;
    int m_nHashSize;
    G3PointHashItem** m_pHash;
    int m_nQGrid;
    GEnvelope m_Envelope;
    double m_CellSize[2];
    double m_dTolerance;
};

// An entry of a plane-hash cell. A primary item owns the collection of the
// facets of one plane group; the secondary items of the same group (in the
// neighbouring cells) refer to it.
class TRELVIK_API G3FacetPlaneHashItem : public GObj {
public:
    explicit G3FacetPlaneHashItem(G3Facet* facet);
    explicit G3FacetPlaneHashItem(G3FacetPlaneHashItem* primary);
    ~G3FacetPlaneHashItem() override;

    G3FacetPlaneHashItem(const G3FacetPlaneHashItem&) = delete;
    G3FacetPlaneHashItem& operator=(const G3FacetPlaneHashItem&) = delete;

    // The group's first facet has the facet's plane.
    bool PlaneEquals(G3Facet* facet);
    void AddFacet(G3Facet* facet);

    G3FacetPlaneHashItem* GetNext() const { return m_pNext; }
    void SetNext(G3FacetPlaneHashItem* next) { m_pNext = next; }
    bool IsPrimary() const { return m_pPrimary == nullptr; }
    G3FacetPlaneHashItem* GetPrimary() { return m_pPrimary ? m_pPrimary : this; }
    // The facets of the group (the primary's collection).
    GArrayCollection* GetFacets() { return GetPrimary()->m_pFacets; }

private:
    G3FacetPlaneHashItem* m_pNext;
    GArrayCollection* m_pFacets;          // owned; null in a secondary item
    G3FacetPlaneHashItem* m_pPrimary;     // null in a primary item
};

// n x n x n grid of facets keyed on the absolute components of their unit
// normals; facets with equal planes form one group. The host derives from
// it and supplies ProcessPlaneGroups. Not copyable.
class TRELVIK_API G3FacetPlaneHash : public GObj {
public:
    explicit G3FacetPlaneHash(int n);
    ~G3FacetPlaneHash() override;

    G3FacetPlaneHash(const G3FacetPlaneHash&) = delete;
    G3FacetPlaneHash& operator=(const G3FacetPlaneHash&) = delete;

    int GetHashCode(G3Facet* facet);
    void Add(G3Facet* facet);
    void AddWithoutTest(G3Facet* facet);
    int GetHashSize() const { return m_nHashSize; }
    int GetQGrid() const { return m_nQGrid; }
    // Chain head of a cell; null for an index outside the grid.
    G3FacetPlaneHashItem* Get(int index);

    // The host's work on the groups; nothing in the kernel calls it.
    virtual void ProcessPlaneGroups() = 0;

protected:
    void Init(int n);
    int CellOf(double component) const;

    int m_nHashSize;
    G3FacetPlaneHashItem** m_pHash;
    int m_nQGrid;
    double m_dCellSize;
};

#endif
