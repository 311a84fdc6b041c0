// The roof generator's life cycle and everything that happens to the
// outline before the sweep: preparation, orientation, overhang, slope
// planes and pitches.
#include <trelvik/terrain/G3RoofGenerator.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <trelvik/foundation/GMatrix.h>
#include <trelvik/mesh/G3Point.h>
#include <trelvik/terrain/G3Roof2D.h>
#include <trelvik/terrain/G3RoofTolerance.h>
#include <trelvik/terrain/G3RoofVertex.h>
#include <trelvik/terrain/detail/G3RoofRing.h>

using namespace trelvik::detail;

namespace {

bool SamePoint(const G3RoofVertex* a, const G3RoofVertex* b) {
    return G3Point::Equals(a->GetPoint().GetXYZ(), b->GetPoint().GetXYZ(), G3ROOF_TOL_LENGTH);
}

// Distance of cur's point from the line through its two neighbours' points.
double OffLine(const G3RoofVertex* cur) {
    const double* a = cur->GetPrev()->GetPoint().GetXYZ();
    const double* b = cur->GetNext()->GetPoint().GetXYZ();
    const double* c = cur->GetPoint().GetXYZ();
    double ab[3], ac[3], x[3];
    V3Diff(b, a, ab);
    V3Diff(c, a, ac);
    V3Cross(ab, ac, x);
    return V3Length(x) / V3Length(ab);
}

// cur's edge and its successor's edge run along one line (either way).
// The directions alone are not enough: they agree to within about 1e-3 rad
// by the cosine margin, and a long thin spike (the successor's edge running
// back nearly over cur's edge) or a slight kink would lose a real corner,
// leaving the successor's slope plane on a segment it does not contain. So
// cur must also lie on the line through its neighbours. Neighbours at one
// point (a ring of two, or a spike folding back onto its start) leave only
// the directions to go by.
bool EdgesParallel(const G3RoofVertex* cur, const G3RoofVertex* next) {
    double d1[3], d2[3];
    EdgeDirection(cur, d1);
    EdgeDirection(next, d2);
    if (!(std::fabs(std::fabs(V3Dot(d1, d2)) - 1.0) < G3ROOF_TOL_PARALLEL)) return false;
    const G3RoofVertex* prev = cur->GetPrev();
    if (prev == next || SamePoint(prev, next)) return true;
    return OffLine(cur) < G3ROOF_TOL_LENGTH;
}

// Every vertex of upperOf whose upper is from now names to; true when one did.
bool RelinkUppers(G3RoofVertex* upperOf, G3RoofVertex* from, G3RoofVertex* to) {
    if (upperOf == nullptr) return false;
    bool any = false;
    G3RoofVertex* w = upperOf;
    do {
        if (w->GetUpper() == from) {
            w->SetUpper(to);
            any = true;
        }
        w = w->GetNext();
    } while (w != upperOf);
    return any;
}

// The new head after the old one was taken out: it carries the flag.
G3RoofVertex* MoveHead(G3RoofVertex* newHead) {
    newHead->SetHead(true);
    return newHead;
}

G3Point* ListPoint(GArrayCollection* points, int i) {
    return static_cast<G3Point*>(points->get(i));
}

}  // namespace

G3RoofGenerator::G3RoofGenerator(G3Surface* out, double v, double t, double o)
    : value(v), thickness(t), overhang(o), output(out), mode(false), sweepFailed(false), pitchesByD() {}

G3RoofGenerator::~G3RoofGenerator() {
    DeleteRoofVertices();
}

void G3RoofGenerator::DeleteRoofVertices() {
    for (int i = 0; i < rings.size(); ++i) DeleteRing(static_cast<G3RoofVertex*>(rings.get(i)));
    rings.clear();
    for (int i = 0; i < pitches.size(); ++i) delete static_cast<G3RoofPitch*>(pitches.get(i));
    pitches.clear();
    pitchesByD.clear();
}

G3RoofPitch* G3RoofGenerator::GetPitch(int i) const {
    return static_cast<G3RoofPitch*>(pitches.get(i));
}

bool G3RoofGenerator::PrepareContour(GArrayCollection* points, GArrayCollection* angles, G3RoofVertex** ring) {
    // The angle list is read at the indices of the point list; an empty
    // outline has nothing to prepare.
    if (points == nullptr || angles == nullptr || ring == nullptr) return false;
    const int n = points->size();
    if (n == 0 || angles->size() < n) return false;
    for (int i = 0; i < n; ++i)
        if (std::fabs(*reinterpret_cast<double*>(angles->get(i))) < G3ROOF_TOL_ANGLE) return false;
    for (int i = 0; i < n; ++i) {
        G3RoofVertex* v = new G3RoofVertex(*ListPoint(points, i));
        v->SetAngle(*reinterpret_cast<double*>(angles->get(i)));
        v->SetEdgeIndex(i);
        AppendToRing(ring, v, nullptr, 0);
    }
    DeleteUselessVertices(nullptr, ring);
    if (*ring == nullptr) return false;
    if (GetClockWiseDirection(*ring) < 0) {
        // Swapping every vertex's links reverses the ring in place; each
        // vertex keeps its values, so its edge becomes the one leaving its
        // point in input order.
        G3RoofVertex* v = *ring;
        do {
            G3RoofVertex* next = v->GetNext();
            v->SetNext(v->GetPrev());
            v->SetPrev(next);
            v = next;
        } while (v != *ring);
    }
    return true;
}

namespace {

enum class Examined { Kept, Removed, Collapsed };

// One step of the clean-up at cur: a successor at the same point is
// removed (cur stays), else cur is removed when its edge and its
// successor's run along one line. *recheck is the vertex whose relation to
// its new successor has changed; *head follows a removed head.
Examined ExamineVertex(G3RoofVertex* cur, G3RoofVertex* upperOf, G3RoofVertex** head, G3RoofVertex** recheck) {
    G3RoofVertex* next = cur->GetNext();
    G3RoofVertex* prev = cur->GetPrev();
    if (SamePoint(next, cur)) {
        UnlinkVertex(next);
        RelinkUppers(upperOf, next, cur);
        if (next == prev) {
            delete next;
            delete cur;
            *head = nullptr;
            return Examined::Collapsed;
        }
        if (next == *head) *head = MoveHead(prev);
        delete next;
        *recheck = cur;
        return Examined::Removed;
    }
    if (EdgesParallel(cur, next)) {
        UnlinkVertex(cur);
        if (RelinkUppers(upperOf, cur, next)) {
            next->SetPlane(cur->GetPlane());
            next->SetPitchIndex(cur->GetPitchIndex());
            next->SetEdgeIndex(cur->GetEdgeIndex());
        }
        if (cur == *head) *head = MoveHead(prev);
        delete cur;
        *recheck = prev;
        return Examined::Removed;
    }
    return Examined::Kept;
}

}  // namespace

void G3RoofGenerator::DeleteUselessVertices(G3RoofVertex* upperOf, G3RoofVertex** ring) {
    G3RoofVertex* head = *ring;
    if (head == nullptr) return;
    if (head->GetNext() == head) {
        // A single vertex has no edge at all.
        delete head;
        *ring = nullptr;
        return;
    }
    // The scan restarts after the head after every removal and ends once a
    // whole turn of the ring removed nothing, so no repeated or collinear
    // vertex survives a removal that made it so.
    int count = CountRing(head);
    int quiet = 0;
    G3RoofVertex* cur = head;
    while (quiet < count && cur->GetNext() != cur) {
        G3RoofVertex* recheck = nullptr;
        const Examined e = ExamineVertex(cur, upperOf, &head, &recheck);
        if (e == Examined::Collapsed) {
            *ring = nullptr;
            return;
        }
        if (e == Examined::Kept) {
            ++quiet;
            cur = cur->GetNext();
            continue;
        }
        --count;
        quiet = 0;
        cur = head->GetNext();
    }
    *ring = head;
}

void G3RoofGenerator::DeleteUselessVerticesNear(G3RoofVertex** ring, G3RoofVertex* from, int span) {
    G3RoofVertex* head = *ring;
    if (head == nullptr) return;
    // Outside the span the ring is clean already; each removal re-examines
    // the vertex whose successor changed and the one after it.
    G3RoofVertex* cur = from;
    int remaining = span;
    while (remaining > 0 && cur->GetNext() != cur) {
        G3RoofVertex* recheck = nullptr;
        const Examined e = ExamineVertex(cur, nullptr, &head, &recheck);
        if (e == Examined::Collapsed) {
            *ring = nullptr;
            return;
        }
        if (e == Examined::Kept) {
            --remaining;
            cur = cur->GetNext();
        } else {
            cur = recheck;
            remaining = std::max(remaining, 2);
        }
    }
    *ring = head;
}

int G3RoofGenerator::GetClockWiseDirection(G3RoofVertex* head) {
    if (head == nullptr) return 0;
    G3RoofVertex* start = head;
    for (G3RoofVertex* v = head->GetNext(); v != head; v = v->GetNext())
        if (v->GetY() < start->GetY()) start = v;
    G3RoofVertex* v = start;
    do {
        const int turn = TurnDirection(&v->GetPrev()->GetPoint(), &v->GetPoint(), &v->GetNext()->GetPoint());
        if (turn != 0) return turn;
        v = v->GetNext();
    } while (v != start);
    return 0;
}

int G3RoofGenerator::GetClockWiseDirection(GArrayCollection* points) {
    if (points == nullptr || points->size() == 0) return 0;
    const int count = points->size();
    int low = 0;
    for (int i = 1; i < count; ++i)
        if (ListPoint(points, i)->GetY() < ListPoint(points, low)->GetY()) low = i;
    // The turn at a point is taken between its nearest neighbours that do
    // not coincide with it, so a list that repeats its first point at the
    // end is decided where it is lowest.
    for (int n = low; n < count; ++n) {
        G3Point* p = ListPoint(points, n);
        int a = n, b = n;
        for (int k = 1; k < count; ++k) {
            a = (n - k + count) % count;
            if (!p->Equals(ListPoint(points, a))) break;
        }
        for (int k = 1; k < count; ++k) {
            b = (n + k) % count;
            if (!p->Equals(ListPoint(points, b))) break;
        }
        const int turn = TurnDirection(ListPoint(points, a), p, ListPoint(points, b));
        if (turn != 0) return turn;
    }
    return 0;
}

bool G3RoofGenerator::Offset(G3RoofVertex* ring, double angle, double overhang, G3RoofVertex** out) {
    if (ring == nullptr || out == nullptr) return false;
    double distance = 0.0;
    double dz = overhang;
    if (std::fabs(angle) > G3ROOF_TOL_ANGLE) {
        distance = -overhang;
        dz = -overhang * std::sin(angle) / std::cos(angle);
    }
    // An edge moved sideways by distance (negative: to the left of travel,
    // the outside of a clockwise ring).
    auto moved = [distance](const G3RoofVertex* v, G3Point* a, G3Point* b) {
        double d[3];
        EdgeDirection(v, d);
        const G3Point& p = v->GetPrev()->GetPoint();
        const G3Point& q = v->GetPoint();
        a->SetX(p.GetX() + d[1] * distance);
        a->SetY(p.GetY() - d[0] * distance);
        a->SetZ(0.0);
        b->SetX(q.GetX() + d[1] * distance);
        b->SetY(q.GetY() - d[0] * distance);
        b->SetZ(0.0);
    };
    G3RoofVertex* r = ring;
    do {
        G3RoofVertex* n = r->GetNext();
        G3Point p, q, s1, s2;
        moved(r, &p, &q);
        moved(n, &s1, &s2);
        double t = 0.0, u = 0.0;
        if (!LinesIntersect2D(&p, &q, &s1, &s2, &t, &u)) {
            DeleteRing(*out);
            *out = nullptr;
            return false;
        }
        G3Point c(t * p.GetX() + (1.0 - t) * q.GetX(), t * p.GetY() + (1.0 - t) * q.GetY(), r->GetZ() + dz);
        G3RoofVertex* v = new G3RoofVertex(c);
        v->SetEdgeIndex(r->GetEdgeIndex());
        v->SetAngle(r->GetAngle());
        AppendToRing(out, v, nullptr, 0);
        r->SetUpper(v);
        r = n;
    } while (r != ring);
    return true;
}

G3RoofVertex* G3RoofGenerator::MakeOverhangContour(G3RoofVertex* ring) {
    if (ring == nullptr) return nullptr;
    G3RoofVertex* copy = CopyRing(ring);
    G3RoofVertex* v = copy;
    do {
        if (!CalcPitchPlane(&v->GetPrev()->GetPoint(), &v->GetPoint(), v->GetAngle(), v->GetPlane())) {
            DeleteRing(copy);
            return nullptr;
        }
        v = v->GetNext();
    } while (v != copy);
    G3RoofVertex* slice = SliceRing(copy, -overhang, false);
    if (slice != nullptr && CountRing(slice) == CountRing(copy)) {
        G3RoofVertex* s = slice;
        G3RoofVertex* c = copy;
        do {
            s->SetAngle(c->GetAngle());
            s = s->GetNext();
            c = c->GetNext();
        } while (s != slice);
    }
    DeleteRing(copy);
    return slice;
}

bool G3RoofGenerator::FirstLevelInitialization(G3RoofVertex* ring) {
    if (ring == nullptr) return false;
    G3RoofVertex* v = ring;
    do {
        if (!CalcPitchPlane(&v->GetPrev()->GetPoint(), &v->GetPoint(), v->GetAngle(), v->GetPlane())) return false;
        v = v->GetNext();
    } while (v != ring);
    v = ring;
    do {
        int index = GetPitchIndex(v->GetPlane());
        index = index == -1 ? MakeDefaultPitch(v) : AddToExistPitch(v, index);
        v->SetPitchIndex(index);
        v = v->GetNext();
    } while (v != ring);
    for (int i = 0; i < pitches.size(); ++i) SortPitchPolygons(GetPitch(i));
    return true;
}

int G3RoofGenerator::GetPitchIndex(const double* plane) {
    if (static_cast<int>(pitchesByD.size()) != pitches.size()) {
        // Pitches added past MakeDefaultPitch: scan them all.
        for (int i = 0; i < pitches.size(); ++i)
            if (PlanesEqual(GetPitch(i)->GetPlane(), plane)) return i;
        return -1;
    }
    // Equal planes differ by less than the tolerance in D as in every
    // coefficient, so only that range of D can hold the first equal pitch.
    int first = -1;
    const auto end = pitchesByD.upper_bound(plane[3] + G3ROOF_TOL_PLANE);
    for (auto it = pitchesByD.lower_bound(plane[3] - G3ROOF_TOL_PLANE); it != end; ++it)
        if ((first == -1 || it->second < first) && PlanesEqual(GetPitch(it->second)->GetPlane(), plane))
            first = it->second;
    return first;
}

namespace {

// The base polygon of v's edge: copies of its predecessor (the head) and of
// v, both carrying v's edge index.
G3RoofVertex* BasePolygon(G3RoofVertex* v) {
    G3RoofVertex* ring = nullptr;
    G3RoofVertex* a = DetachedCopy(v->GetPrev());
    G3RoofVertex* b = DetachedCopy(v);
    a->SetEdgeIndex(v->GetEdgeIndex());
    b->SetEdgeIndex(v->GetEdgeIndex());
    AppendToRing(&ring, a, nullptr, 0);
    AppendToRing(&ring, b, nullptr, 0);
    return ring;
}

}  // namespace

int G3RoofGenerator::MakeDefaultPitch(G3RoofVertex* v) {
    G3RoofPitch* pitch = new G3RoofPitch(v->GetPlane(), v->GetAngle());
    pitch->GetPolygons()->add(BasePolygon(v));
    const int index = pitches.add_i(pitch);
    pitchesByD.emplace(pitch->GetPlane()[3], index);
    return index;
}

int G3RoofGenerator::AddToExistPitch(G3RoofVertex* v, int index) {
    GetPitch(index)->GetPolygons()->add(BasePolygon(v));
    return index;
}

void G3RoofGenerator::SortPitchPolygons(G3RoofPitch* pitch) {
    GArrayCollection* list = pitch->GetPolygons();
    const int n = list->size();
    if (n < 2) return;
    G3RoofVertex* head = pitch->GetPolygon(0);
    double d[3];
    EdgeDirection(head, d);
    double reference[3];
    for (int k = 0; k < 3; ++k) reference[k] = head->GetPoint().GetXYZ()[k] - G3ROOF_SORT_REFERENCE_DISTANCE * d[k];
    // Nearest head first; heads equally far keep their order.
    std::vector<std::pair<double, G3RoofVertex*>> keyed;
    keyed.reserve(n);
    for (int i = 0; i < n; ++i) {
        G3RoofVertex* p = pitch->GetPolygon(i);
        keyed.emplace_back(V3Distance(p->GetPoint().GetXYZ(), reference), p);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < n; ++i) list->put(i, keyed[i].second);
}
