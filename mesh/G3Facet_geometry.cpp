// Facet corner data, interpolation at a point, plane forming and the shape tests.
#include <trelvik/mesh/G3Facet.h>

#include <cmath>
#include <vector>

#include <trelvik/foundation/GEnvelope.h>
#include <trelvik/foundation/GMatrix.h>
#include <trelvik/foundation/detail/GSmallList.h>
#include <trelvik/mesh/G3Edge.h>
#include <trelvik/mesh/G3Math.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/mesh/G3Tolerance.h>
#include <trelvik/mesh/G3Vertex.h>
#include <trelvik/mesh/detail/G3FacetCorners.h>
#include <trelvik/mesh/detail/G3NewellPlane.h>

// --- corner data ------------------------------------------------------------------

bool G3Facet::HasGeometry() const { return m_FirstEdge && m_FirstEdge->HasGeometry(); }

bool G3Facet::HasGeometry(G3Facet* f) { return f->HasEdges() && f->m_FirstEdge->HasGeometry(f); }

void G3Facet::SetNormal(G3Vertex* v, G3Normal* n, G3TexCoo* t, bool force) {
    if (!n && !t && !force) return;
    for (G3Edge* e = v->GetFirstEdge(); e; e = e->GetVertexLink(v)) {
        const bool atV1 = e->GetVertex1() == v;
        if (e->GetFacet1() == this) {
            if (atV1) e->SetFacet1V1(n, t);
            else e->SetFacet1V2(n, t);
        } else if (e->GetFacet2() == this) {
            if (atV1) e->SetFacet2V1(n, t);
            else e->SetFacet2V2(n, t);
        }
    }
}

G3Normal* G3Facet::GetNormal(G3Vertex* v, G3TexCoo** t) const {
    for (G3Edge* e = v->GetFirstEdge(); e; e = e->GetVertexLink(v)) {
        const bool atV1 = e->GetVertex1() == v;
        G3TexCoo* tc = nullptr;
        G3Normal* n = nullptr;
        if (e->GetFacet1() == this) n = atV1 ? e->GetFacet1V1(&tc) : e->GetFacet1V2(&tc);
        else if (e->GetFacet2() == this) n = atV1 ? e->GetFacet2V1(&tc) : e->GetFacet2V2(&tc);
        if (n) {
            if (t) *t = tc;
            return n;
        }
    }
    if (t) *t = nullptr;
    return nullptr;
}

bool G3Facet::Interpolate(G3Edge* e, double* p, G3Normal** n, G3TexCoo** t) {
    G3Normal *n1 = nullptr, *n2 = nullptr;
    G3TexCoo *t1 = nullptr, *t2 = nullptr;
    e->GetNormals(this, &n1, &t1, &n2, &t2);
    *n = nullptr;
    if (t) *t = nullptr;
    // Both corner normals are needed to interpolate; a missing texture
    // coordinate only leaves *t null.
    if (!n1 || !n2) return false;
    G3Edge::Interpolate(e->GetVertex1(), n1, t1, e->GetVertex2(), n2, t2, p, n, t);
    return *n != nullptr;
}

namespace {

// The nearest crossing of the scan line on one side of the probe.
struct ScanChoice {
    bool taken = false;
    double value = 0.0;
    G3Edge* edge = nullptr;
};

}  // namespace

int G3Facet::Interpolate(double* p, double* normal, double* uv) {
    auto nothing = [&]() {
        normal[0] = normal[1] = normal[2] = 0.0;
        uv[0] = uv[1] = 0.0;
        return 0;
    };
    int i, j;
    GetMaxCoo(&i, &j);
    const double eps = G3TOL_LENGTH;
    ScanChoice left, right;
    auto offer = [&](double c, G3Edge* e) {
        if (!left.taken || (c <= p[i] && (left.value > p[i] || c > left.value))) {
            left.taken = true;
            left.value = c;
            left.edge = e;
        }
        if (!right.taken || (c >= p[i] && (right.value < p[i] || c < right.value))) {
            right.taken = true;
            right.value = c;
            right.edge = e;
        }
    };
    for (G3Edge* e = m_FirstEdge; e; e = e->GetFacetLink(this)) {
        const double* a = e->GetVertex1()->GetXYZ();
        const double* b = e->GetVertex2()->GetXYZ();
        if (a[j] > b[j]) {
            const double* s = a;
            a = b;
            b = s;
        }
        if (!(a[j] - eps <= p[j] && p[j] <= b[j] + eps)) continue;
        const double d = b[j] - a[j];
        if (d < eps) {
            offer(a[i], e);
            offer(b[i], e);
        } else {
            offer(a[i] + (p[j] - a[j]) * (b[i] - a[i]) / d, e);
        }
    }
    if (!left.taken) return nothing();

    // Both edges must carry the complete normal pair of this side; texture
    // coordinates count only when both edges carry both of theirs.
    G3Normal *l1, *l2, *r1, *r2;
    G3TexCoo *lt1, *lt2, *rt1, *rt2;
    left.edge->GetNormals(this, &l1, &lt1, &l2, &lt2);
    right.edge->GetNormals(this, &r1, &rt1, &r2, &rt2);
    if (!l1 || !l2 || !r1 || !r2) return nothing();
    const bool withTex = lt1 && lt2 && rt1 && rt2;

    G3Normal *nL, *nR;
    G3TexCoo *tL = nullptr, *tR = nullptr;
    G3Edge::Interpolate(left.edge->GetVertex1(), l1, withTex ? lt1 : nullptr, left.edge->GetVertex2(), l2,
                        withTex ? lt2 : nullptr, p, &nL, &tL);
    G3Edge::Interpolate(right.edge->GetVertex1(), r1, withTex ? rt1 : nullptr, right.edge->GetVertex2(), r2,
                        withTex ? rt2 : nullptr, p, &nR, &tR);

    const double w = right.value - left.value;
    double s = 0.0;
    if (std::fabs(w) < eps) {
        V3Copy(normal, nL->GetXYZ());
    } else {
        s = (p[i] - left.value) / w;
        const double* a = nL->GetXYZ();
        const double* b = nR->GetXYZ();
        for (int k = 2; k >= 0; --k) normal[k] = a[k] + (b[k] - a[k]) * s;
    }
    delete nL;
    delete nR;
    if (!tL || !tR) {
        delete tL;
        delete tR;
        return 1;
    }
    // Unlike the normal's, this test is signed: when the right choice lies
    // left of the left one (p outside the facet) the left values are kept.
    if (w < eps) {
        uv[0] = tL->GetUV()[0];
        uv[1] = tL->GetUV()[1];
    } else {
        const double* a = tL->GetUV();
        const double* b = tR->GetUV();
        for (int k = 1; k >= 0; --k) uv[k] = a[k] + (b[k] - a[k]) * s;
    }
    delete tL;
    delete tR;
    return 2;
}

// --- geometry ---------------------------------------------------------------------

bool G3Facet::FormPlaneEquation() {
    // The corners in the vertex iterator's order, gathered by a direct walk:
    // every facet of a surface passes here, often several times.
    trelvik::detail::SmallList<const double*, 16> corners;
    trelvik::detail::ForEachCorner(this, [&corners](G3Vertex* v) {
        corners.push_back(v->GetXYZ());
        return true;
    });
    trelvik::detail::NewellPlaneInline(corners.data(), corners.size(), m_Plane);
    if (IsPlaneZero()) {
        G3FacetVertexIterator again(this);
        int i, j;
        G3Math::FormMaxPlaneCoo(&again, &i, &j, m_Plane);
    }
    return true;
}

GEnvelope* G3Facet::FormEnvelope(GEnvelope* box) const {
    // The box is built from the first corner on, in the iterator's order,
    // as G3Math::FormEnvelope does, so that even a coordinate that does not
    // compare gives the same box.
    if (m_FirstEdge == nullptr) {
        GEnvelope::InitDefault(box);
        return nullptr;
    }
    bool first = true;
    trelvik::detail::ForEachCorner(this, [&](G3Vertex* v) {
        if (first) box->Init(v->GetXYZ());
        else box->Add(v->GetXYZ());
        first = false;
        return true;
    });
    return box;
}

GEnvelope* G3Facet::FormEnvelope(GIterator* vertices, GEnvelope* box) {
    return G3Math::FormEnvelope(vertices, box) ? box : nullptr;
}

double G3Facet::CalcDepth(double x, double y) const {
    if (std::fabs(m_Plane[2]) >= G3TOL_LENGTH) return -(m_Plane[0] * x + m_Plane[1] * y + m_Plane[3]) / m_Plane[2];
    return m_FirstEdge ? m_FirstEdge->GetVertex1()->GetZ() : 0.0;
}

bool G3Facet::PlaneEquals(const double* plane) const {
    return PlaneEquals(plane, G3TOL_LENGTH, G3TOL_LENGTH);
}

bool G3Facet::PlaneEquals(const double* plane, double distanceTolerance, double normalTolerance) const {
    // Unit normals are assumed: equal normals have a dot product of 1.
    const double dot = V3Dot(m_Plane, plane);
    return std::fabs(dot - 1.0) < normalTolerance && std::fabs(m_Plane[3] - plane[3]) < distanceTolerance;
}

bool G3Facet::IsFlat() const {
    // Every corner is tested on its own, so the direct walk of the loop
    // answers what the vertex iterator would.
    bool flat = true;
    trelvik::detail::ForEachCorner(this, [this, &flat](G3Vertex* v) {
        const double* p = v->GetXYZ();
        const double d = m_Plane[0] * p[0] + m_Plane[1] * p[1] + m_Plane[2] * p[2];
        flat = !(std::fabs(d + m_Plane[3]) > G3TOL_FLAT);
        return flat;
    });
    return flat;
}

bool G3Facet::CalcDiagonalEdge(G3Vertex** a, G3Vertex** b) const {
    *a = *b = nullptr;
    const int n = GetVertexCount();
    if (n == 0) return false;
    std::vector<G3Vertex*> v(static_cast<std::size_t>(n));
    GetVertices(v.data());
    double best = -1.0;
    for (int k = 0; k < n; ++k) {
        G3Vertex* far = nullptr;
        double farDist = -1.0;
        for (int m = 0; m < n; ++m) {
            if (m == k) continue;
            const double d = v[k]->Distance(v[m]);
            if (d > farDist) {
                farDist = d;
                far = v[m];
            }
        }
        if (far && farDist > best) {
            best = farDist;
            *a = v[k];
            *b = far;
        }
    }
    return true;
}

double G3Facet::CalcDeviationFromEdge(G3Vertex* v, G3Vertex* w) const {
    double dir[3];
    V3Diff(w->GetXYZ(), v->GetXYZ(), dir);
    const double len = V3Length(dir);
    double worst = 0.0;
    G3FacetVertexIterator it(const_cast<G3Facet*>(this));
    while (it.hasNext()) {
        double d[3], c[3];
        V3Diff(v->GetXYZ(), static_cast<G3Vertex*>(it.next())->GetXYZ(), d);
        V3Cross(dir, d, c);
        const double dist = V3Length(c) / len;
        if (dist > worst) worst = dist;
    }
    return worst;
}
