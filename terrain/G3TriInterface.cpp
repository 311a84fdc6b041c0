#include <trelvik/terrain/G3TriInterface.h>

#include <trelvik/foundation/GMatrix.h>
#include <trelvik/terrain/detail/G3TDelaunayBuilder.h>
#include <trelvik/terrain/detail/G3TMesh.h>
#include <trelvik/terrain/detail/G3TSegmentInserter.h>

using trelvik::detail::G3TDelaunayBuilder;
using trelvik::detail::G3TMesh;
using trelvik::detail::G3TSegmentInserter;

G3TriInterface::G3TriInterface()
    : m_pMesh(new G3TMesh()), m_XAxis{1.0, 0.0, 0.0}, m_YAxis{0.0, 1.0, 0.0}, m_ZAxis{0.0, 0.0, 1.0}
{
}

G3TriInterface::~G3TriInterface() { delete m_pMesh; }

void G3TriInterface::Set2DPlane(double* const x, double* const y)
{
    if (!x || !y)
        return;
    for (int k = 0; k < 3; ++k) {
        m_XAxis[k] = x[k];
        m_YAxis[k] = y[k];
    }
    V3Cross(m_XAxis, m_YAxis, m_ZAxis);
}

G3TVertex* G3TriInterface::AddVertex(double* const p)
{
    if (!p)
        return nullptr;
    G3TVertex* v = m_pMesh->MakeVertex(V3Dot(p, m_XAxis), V3Dot(p, m_YAxis));
    v->SetZ(V3Dot(p, m_ZAxis));
    return v;
}

void G3TriInterface::AddEdge(G3TVertex* a, G3TVertex* b)
{
    if (!a || !b || !m_pMesh->Vertices().Contains(a) || !m_pMesh->Vertices().Contains(b))
        return;
    m_Segments.emplace_back(a, b);
}

bool G3TriInterface::MakeTriangulation(BasicOptions)
{
    // A second run starts from the bare vertices, so that it gives what a
    // fresh facade with the same input gives.
    if (m_pMesh->GetTriangleCount() > 0 || m_pMesh->GetEdgeCount() > 0)
        m_pMesh->ClearTriangulation();
    G3TDelaunayBuilder(m_pMesh).Build();
    if (!m_Segments.empty()) {
        G3TSegmentInserter inserter(m_pMesh);
        for (const auto& segment : m_Segments)
            inserter.InsertSegment(segment.first, segment.second, 0);
    }
    return true;
}

bool G3TriInterface::option(BasicOptions) { return true; }
