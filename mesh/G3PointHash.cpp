/*
 * Finds coincident points, texture coordinates and facet planes with uniform grids. Each Add scans
 * only the chain of the cell that holds the new item's key and returns a stored match. Otherwise
 * AddWithoutTest lists the item in every cell its tolerance box overlaps, so a later item within
 * tolerance finds it in its own single cell. Point and texture chains are arena-made nodes that
 * reference the stored objects without owning them. Plane chains are heap items that the
 * destructor deletes, grouped under one primary per plane.
 */
#include <trelvik/mesh/G3PointHash.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include <trelvik/mesh/G3Facet.h>
#include <trelvik/mesh/G3Tolerance.h>

namespace {

// Index of a position on one axis of a grid of n cells: the offset divided
// by the cell size, truncated, and clamped into 0..n-1. A cell size that is
// not positive (a box without extent and a zero tolerance) maps everything to
// cell 0, and so does a position that does not compare (NaN).
int ClampedCell(double offset, double cellSize, int n)
{
    // Example: with cell size 1 and n = 4, offset 2.5 maps to cell 2, offset 7 to cell 3 and
    // offset -0.1 to cell 0.
    if (!(cellSize > 0.0))
        return 0;
    const double v = offset / cellSize;
    if (!(v >= 0.0))
        return 0;
    if (v >= static_cast<double>(n))
        return n - 1;
    return static_cast<int>(v);
}

// Number of cells of a grid of n cells along each of `dimensions` axes.
// Throws std::length_error when it does not fit an int: the cell indices are
// ints, and a wrapped count would make a grid smaller than its indices.
int CellCount(int n, int dimensions)
{
    // The product is kept in 64 bits and tested after each factor, so it cannot wrap before the
    // test. In three dimensions n = 1290 fits, while n = 1291 gives 2,151,685,171 and throws.
    std::int64_t cells = 1;
    for (int k = 0; k < dimensions; ++k) {
        cells *= n;
        if (cells > INT_MAX)
            throw std::length_error("point hash grid too large");
    }
    return static_cast<int>(cells);
}

G3PointHashItem** NewCells(int count)
{
    G3PointHashItem** cells = new G3PointHashItem*[count];
    std::memset(cells, 0, sizeof(G3PointHashItem*) * static_cast<std::size_t>(count));
    return cells;
}

// The grid box: the two corners' box grown on every side by 1% of its
// largest extent, or by twice the tolerance when that is more.
void GrowGridBox(GEnvelope& box, double tolerance)
{
    // Example: a largest extent of 100 with tolerance 0.2 grows each side by 1; an extent of 10
    // with tolerance 0.2 grows it by 0.4.
    double g = 0.01 * box.GetMaxSize();
    if (2.0 * tolerance > g)
        g = 2.0 * tolerance;
    box.Extend(g);
}

} // namespace

// ---------------------------------------------------------------- G2PointHash

G2PointHash::G2PointHash()
    : GObj(0), m_pAllocator(nullptr), m_nHashSize(0), m_pHash(nullptr), m_nQGrid(0), m_CellSize{0.0, 0.0, 0.0},
      m_dTolerance(0.0)
{
    m_Envelope.Init();
}

G2PointHash::G2PointHash(int n, double* min, double* max, double tolerance) : G2PointHash()
{
    Init(n, min, max, tolerance, 2);
}

G2PointHash::~G2PointHash()
{
    delete m_pAllocator;
    delete[] m_pHash;
}

void G2PointHash::Init(int n, double* min, double* max, double tolerance, int dimensions)
{
    // CellCount runs before any allocation, so when it throws the allocator and cell pointers are
    // still null, and the destructor's deletes do nothing.
    if (n < 1)
        n = 1;
    m_nHashSize = CellCount(n, dimensions == 3 ? 3 : 2);
    m_dTolerance = tolerance;
    m_pAllocator = new GMemoryAllocator();
    m_nQGrid = n;
    m_pHash = NewCells(m_nHashSize);
    m_Envelope.Init(min, max);
    GrowGridBox(m_Envelope, tolerance);
    // In three dimensions each axis is split into n equal cells. In two, the x and y cells span
    // the grown box plus twice the tolerance, and z gets size 0, which ClampedCell maps to cell 0.
    for (int k = 0; k < 3; ++k) {
        const double width = m_Envelope.m_Max[k] - m_Envelope.m_Min[k];
        if (dimensions == 3)
            m_CellSize[k] = width / n;
        else
            m_CellSize[k] = k < 2 ? (width + 2.0 * tolerance) / n : 0.0;
    }
}

int G2PointHash::CellOf(double coordinate, int axis) const
{
    return ClampedCell(coordinate - m_Envelope.m_Min[axis], m_CellSize[axis], m_nQGrid);
}

int G2PointHash::Round(double v)
{
    // v == v fails only for NaN, which becomes 0. Other values are truncated toward zero, so 2.7
    // gives 2 and -2.7 gives -2.
    if (!(v == v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

int G2PointHash::GetHashCode(double* p)
{
    // Row-major index: the column from x plus the row from y times n. z plays no part, so points
    // that differ only in z share a cell.
    return CellOf(p[0], 0) + CellOf(p[1], 1) * m_nQGrid;
}

int G2PointHash::GetHashCode(G3Point* point)
{
    return GetHashCode(point->GetXYZ());
}

void G2PointHash::AddWithoutTest(G3Point* point)
{
    const double* p = point->GetXYZ();
    // The point is pushed onto the front of the chain of each cell that its tolerance box meets.
    // Example: with cells of size 1 from 0 and tolerance 0.3, x = 0.9 spans 0.6 to 1.2, so it
    // lands in columns 0 and 1.
    const int c0 = CellOf(p[0] - m_dTolerance, 0), c1 = CellOf(p[0] + m_dTolerance, 0);
    const int r0 = CellOf(p[1] - m_dTolerance, 1), r1 = CellOf(p[1] + m_dTolerance, 1);
    for (int row = r0; row <= r1; ++row) {
        for (int col = c0; col <= c1; ++col) {
            G3PointHashItem*& head = m_pHash[col + row * m_nQGrid];
            head = new (m_pAllocator) G3PointHashItem(head, point);
        }
    }
}

G3Point* G2PointHash::Add(G3Point* point)
{
    // A stored point within tolerance on each axis was listed in this cell by AddWithoutTest, so
    // one chain is enough. The test uses the full 3D distance, so in the 2D grid two points with
    // equal x and y but far apart in z stay distinct.
    for (G3PointHashItem* item = m_pHash[GetHashCode(point)]; item; item = item->GetNext()) {
        // Every stored object is a point: compare the coordinates directly.
        G3Point* stored = static_cast<G3Point*>(item->GetObject());
        if (G3Point::Equals(stored->GetXYZ(), point->GetXYZ(), m_dTolerance))
            return stored;
    }
    AddWithoutTest(point);
    return nullptr;
}

G3Point* G2PointHash::Exists(double* p)
{
    for (G3PointHashItem* item = m_pHash[GetHashCode(p)]; item; item = item->GetNext()) {
        G3Point* stored = static_cast<G3Point*>(item->GetObject());
        if (stored->Equals(static_cast<const double*>(p), m_dTolerance))
            return stored;
    }
    return nullptr;
}

bool G2PointHash::Exists(double* p, GArrayCollection* found)
{
    // found is emptied first and then receives every stored point within tolerance, so it may hold
    // several. The result is true when any point matched.
    found->clear();
    for (G3PointHashItem* item = m_pHash[GetHashCode(p)]; item; item = item->GetNext()) {
        G3Point* stored = static_cast<G3Point*>(item->GetObject());
        if (stored->Equals(static_cast<const double*>(p), m_dTolerance))
            found->add(stored);
    }
    return found->size() > 0;
}

G3Point* G2PointHash::Exists(G3Point* point)
{
    return Exists(point->GetXYZ());
}

bool G2PointHash::Exists(G3Point* point, GArrayCollection* found)
{
    return Exists(point->GetXYZ(), found);
}

G3PointHashItem* G2PointHash::GetCell(int col, int row)
{
    if (col < 0 || row < 0 || col >= m_nQGrid || row >= m_nQGrid)
        return nullptr;
    const int index = col + row * m_nQGrid;
    return index < m_nHashSize ? m_pHash[index] : nullptr;
}

void G2PointHash::GetCellEnvelope(GEnvelope* box, int col, int row)
{
    // The cell's box starts at the grid corner plus col and row cell sizes. z is 0 on both
    // corners, and col and row are not range-checked.
    const double x = m_Envelope.m_Min[0] + col * m_CellSize[0];
    const double y = m_Envelope.m_Min[1] + row * m_CellSize[1];
    box->Set(x, y, 0.0, x + m_CellSize[0], y + m_CellSize[1], 0.0);
}

// ---------------------------------------------------------------- G3PointHash

G3PointHash::G3PointHash() : G2PointHash() {}

G3PointHash::G3PointHash(int n, double* min, double* max, double tolerance) : G2PointHash()
{
    Init(n, min, max, tolerance, 3);
}

G3PointHash::~G3PointHash() = default;

int G3PointHash::GetHashCode(double* p)
{
    return CellOf(p[0], 0) + m_nQGrid * (CellOf(p[1], 1) + m_nQGrid * CellOf(p[2], 2));
}

int G3PointHash::GetHashCode(G3Point* point)
{
    return GetHashCode(point->GetXYZ());
}

void G3PointHash::AddWithoutTest(G3Point* point)
{
    const double* p = point->GetXYZ();
    const double t = m_dTolerance;
    const int c0 = CellOf(p[0] - t, 0), c1 = CellOf(p[0] + t, 0);
    const int r0 = CellOf(p[1] - t, 1), r1 = CellOf(p[1] + t, 1);
    const int l0 = CellOf(p[2] - t, 2), l1 = CellOf(p[2] + t, 2);
    for (int layer = l0; layer <= l1; ++layer) {
        for (int row = r0; row <= r1; ++row) {
            for (int col = c0; col <= c1; ++col) {
                G3PointHashItem*& head = m_pHash[col + m_nQGrid * (row + m_nQGrid * layer)];
                head = new (m_pAllocator) G3PointHashItem(head, point);
            }
        }
    }
}

G3PointHashItem* G3PointHash::GetCell(int col, int row, int layer)
{
    const int n = m_nQGrid;
    if (col < 0 || row < 0 || layer < 0 || col >= n || row >= n || layer >= n)
        return nullptr;
    return m_pHash[col + n * (row + n * layer)];
}

void G3PointHash::GetItems(GEnvelope* region, GArrayCollection* found)
{
    // Region corners are clamped into the grid like points, so a region beyond the box still reads
    // the border cells.
    const int c0 = CellOf(region->m_Min[0], 0), c1 = CellOf(region->m_Max[0], 0);
    const int r0 = CellOf(region->m_Min[1], 1), r1 = CellOf(region->m_Max[1], 1);
    const int l0 = CellOf(region->m_Min[2], 2), l1 = CellOf(region->m_Max[2], 2);
    found->clear();
    for (int layer = l0; layer <= l1; ++layer) {
        for (int row = r0; row <= r1; ++row) {
            for (int col = c0; col <= c1; ++col) {
                for (G3PointHashItem* item = m_pHash[col + m_nQGrid * (row + m_nQGrid * layer)]; item;
                     item = item->GetNext()) {
                    G3Obj* point = item->GetObject();
                    // The mark keeps a point that is listed in several of these cells from being
                    // added more than once. A point whose mark is already set on entry is skipped,
                    // so marks must be clear before the call.
                    if (!point->GetMark()) {
                        point->SetMark();
                        found->add(point);
                    }
                }
            }
        }
    }
    // Clearing the marks of every collected point leaves them clear for the next call.
    for (int k = 0; k < found->size(); ++k)
        static_cast<G3Obj*>(found->get(k))->ClearMark();
}

// --------------------------------------------------------------- G3TexCooHash

G3TexCooHash::G3TexCooHash(int n, double* min, double* max, double tolerance)
    : GObj(0), m_pAllocator(nullptr), m_nHashSize(0), m_pHash(nullptr), m_nQGrid(n < 1 ? 1 : n),
      m_CellSize{0.0, 0.0}, m_dTolerance(tolerance)
{
    // Sized before anything is allocated: a throw here leaves nothing behind.
    m_nHashSize = CellCount(m_nQGrid, 2);
    m_pAllocator = new GMemoryAllocator();
    m_pHash = NewCells(m_nHashSize);
    // Only u and v are read from the corners.
    m_Envelope.Init(min[0], min[1], 0.0, max[0], max[1], 0.0);
    GrowGridBox(m_Envelope, tolerance);
    for (int k = 0; k < 2; ++k)
        m_CellSize[k] = (m_Envelope.m_Max[k] - m_Envelope.m_Min[k] + 2.0 * tolerance) / m_nQGrid;
}

G3TexCooHash::~G3TexCooHash()
{
    delete m_pAllocator;
    delete[] m_pHash;
}

int G3TexCooHash::CellOf(double value, int axis) const
{
    return ClampedCell(value - m_Envelope.m_Min[axis], m_CellSize[axis], m_nQGrid);
}

int G3TexCooHash::GetHashCode(G3TexCoo* t)
{
    return CellOf(t->GetU(), 0) + CellOf(t->GetV(), 1) * m_nQGrid;
}

void G3TexCooHash::AddWithoutTest(G3TexCoo* t)
{
    const double tol = m_dTolerance;
    const int c0 = CellOf(t->GetU() - tol, 0), c1 = CellOf(t->GetU() + tol, 0);
    const int r0 = CellOf(t->GetV() - tol, 1), r1 = CellOf(t->GetV() + tol, 1);
    for (int row = r0; row <= r1; ++row) {
        for (int col = c0; col <= c1; ++col) {
            G3PointHashItem*& head = m_pHash[col + row * m_nQGrid];
            head = new (m_pAllocator) G3PointHashItem(head, t);
        }
    }
}

G3TexCoo* G3TexCooHash::Add(G3TexCoo* t)
{
    for (G3PointHashItem* item = m_pHash[GetHashCode(t)]; item; item = item->GetNext()) {
        G3TexCoo* stored = static_cast<G3TexCoo*>(item->GetObject());
        if (stored->Equals(t, m_dTolerance))
            return stored;
    }
    AddWithoutTest(t);
    return nullptr;
}

// ------------------------------------------------------- G3FacetPlaneHashItem

G3FacetPlaneHashItem::G3FacetPlaneHashItem(G3Facet* facet)
    : GObj(0), m_pNext(nullptr), m_pFacets(new GArrayCollection(1, 4)), m_pPrimary(nullptr)
{
    // A primary item starts its group with this facet and owns the collection, which the
    // destructor frees.
    m_pFacets->add(facet);
}

G3FacetPlaneHashItem::G3FacetPlaneHashItem(G3FacetPlaneHashItem* primary)
    : GObj(0), m_pNext(nullptr), m_pFacets(nullptr), m_pPrimary(primary)
{
}

G3FacetPlaneHashItem::~G3FacetPlaneHashItem()
{
    // m_pFacets is null in a secondary item, so only the primary frees the group's collection.
    delete m_pFacets;
}

bool G3FacetPlaneHashItem::PlaneEquals(G3Facet* facet)
{
    GArrayCollection* facets = GetFacets();
    // An empty group matches no facet. Otherwise only the group's first facet is compared, through
    // G3Facet::PlaneEquals.
    if (!facets || facets->size() == 0)
        return false;
    return static_cast<G3Facet*>(facets->get(0))->PlaneEquals(facet->GetPlane());
}

void G3FacetPlaneHashItem::AddFacet(G3Facet* facet)
{
    // Any item of a group reaches the primary's collection, so the added facet is seen from every
    // cell of the group.
    GetFacets()->add(facet);
}

// ----------------------------------------------------------- G3FacetPlaneHash

G3FacetPlaneHash::G3FacetPlaneHash(int n) : GObj(0), m_nHashSize(0), m_pHash(nullptr), m_nQGrid(0), m_dCellSize(0.0)
{
    Init(n);
}

G3FacetPlaneHash::~G3FacetPlaneHash()
{
    // Each item was pushed onto exactly one chain, so each is freed once. A secondary never reads
    // its primary here, so the order of the deletes does not matter.
    for (int k = 0; k < m_nHashSize; ++k) {
        G3FacetPlaneHashItem* item = m_pHash[k];
        while (item) {
            G3FacetPlaneHashItem* next = item->GetNext();
            delete item;
            item = next;
        }
    }
    delete[] m_pHash;
}

void G3FacetPlaneHash::Init(int n)
{
    if (n < 1)
        n = 1;
    m_nHashSize = CellCount(n, 3);
    m_nQGrid = n;
    m_pHash = new G3FacetPlaneHashItem*[m_nHashSize];
    std::memset(m_pHash, 0, sizeof(G3FacetPlaneHashItem*) * static_cast<std::size_t>(m_nHashSize));
    // Components from 0 up to G3TOL_PLANE_HASH_RANGE are split into n cells; larger ones clamp
    // into the last cell.
    m_dCellSize = G3TOL_PLANE_HASH_RANGE / n;
}

int G3FacetPlaneHash::CellOf(double component) const
{
    return ClampedCell(component, m_dCellSize, m_nQGrid);
}

int G3FacetPlaneHash::GetHashCode(G3Facet* facet)
{
    const double* plane = facet->GetPlane();
    // Absolute values put a normal and its opposite in the same cell; PlaneEquals then decides
    // whether they join one group.
    return CellOf(std::fabs(plane[0])) +
           m_nQGrid * (CellOf(std::fabs(plane[1])) + m_nQGrid * CellOf(std::fabs(plane[2])));
}

void G3FacetPlaneHash::AddWithoutTest(G3Facet* facet)
{
    const double* plane = facet->GetPlane();
    const double t = G3TOL_PLANE_HASH_COMPONENT;
    const double a = std::fabs(plane[0]), b = std::fabs(plane[1]), c = std::fabs(plane[2]);
    const int c0 = CellOf(a - t), c1 = CellOf(a + t);
    const int r0 = CellOf(b - t), r1 = CellOf(b + t);
    const int l0 = CellOf(c - t), l1 = CellOf(c + t);
    // The first item made is the primary that holds the facet. Every other cell in the box of
    // half-width G3TOL_PLANE_HASH_COMPONENT gets a secondary that points at it, so a later facet
    // of that plane meets the group from its own cell.
    G3FacetPlaneHashItem* primary = nullptr;
    for (int layer = l0; layer <= l1; ++layer) {
        for (int row = r0; row <= r1; ++row) {
            for (int col = c0; col <= c1; ++col) {
                G3FacetPlaneHashItem* item =
                    primary ? new G3FacetPlaneHashItem(primary) : new G3FacetPlaneHashItem(facet);
                if (!primary)
                    primary = item;
                G3FacetPlaneHashItem*& head = m_pHash[col + m_nQGrid * (row + m_nQGrid * layer)];
                item->SetNext(head);
                head = item;
            }
        }
    }
}

void G3FacetPlaneHash::Add(G3Facet* facet)
{
    for (G3FacetPlaneHashItem* item = m_pHash[GetHashCode(facet)]; item; item = item->GetNext()) {
        // On a match the facet joins the existing group and no new items are made.
        if (item->PlaneEquals(facet)) {
            item->AddFacet(facet);
            return;
        }
    }
    AddWithoutTest(facet);
}

G3FacetPlaneHashItem* G3FacetPlaneHash::Get(int index)
{
    if (index < 0 || index >= m_nHashSize)
        return nullptr;
    return m_pHash[index];
}
