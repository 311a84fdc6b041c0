/*
 * Forwards one load of contours and triangles to a G3ContourSweeper owned only from LoadBegin
 * until DoIntersect, putting every region in group 0. DoIntersect runs the sweep with a sink that
 * turns its result stream back into the intersector's Unload calls. It then deletes the sweeper,
 * so later calls without a new LoadBegin do nothing.
 */
#include <trelvik/operations/G3ContourIntersector.h>

#include <trelvik/operations/G3ContourSweeper.h>

// --- G3ContourIntersector -------------------------------------------------------

G3ContourIntersector::G3ContourIntersector() : sweeper(nullptr) {}

G3ContourIntersector::~G3ContourIntersector() { Finit(); }

void G3ContourIntersector::Finit() {
    delete sweeper;
    sweeper = nullptr;
}

void G3ContourIntersector::LoadBegin(int x, int y) {
    Finit();
    sweeper = new G3ContourSweeper();
    // The sign -1 marks an input stream.
    sweeper->Begin(x, y, -1);
    sweeper->GroupBegin(0, -1);
}

void G3ContourIntersector::ContourBeginLoad(double* p) {
    // n of -1: the segment count is not given on input.
    if (sweeper != nullptr) sweeper->ContourBegin(p, -1, 0);
}

void G3ContourIntersector::ContourLoadSegment(double* p, SEGMENT_TYPE t, int datum) {
    if (sweeper != nullptr) sweeper->ContourSegment(p, datum, t);
}

void G3ContourIntersector::ContourEndLoad(SEGMENT_TYPE t, int datum) {
    if (sweeper != nullptr) sweeper->CloseContour(datum, t);
}

void G3ContourIntersector::TriangleLoad(double* p, double* q, double* r, int d1, int d2, int d3) {
    if (sweeper != nullptr) sweeper->Triangle(p, q, r, d1, d2, d3);
}

void G3ContourIntersector::LoadEnd() {
    if (sweeper == nullptr) return;
    sweeper->GroupEnd();
    sweeper->End();
}

void G3ContourIntersector::DoIntersect(BOOLEAN_OPERATION op) {
    if (sweeper == nullptr) return;
    G3ContourIntersectorSink sink(this);
    // The sink lives only for this call; the Unload calls all arrive inside Run.
    sweeper->Run(op, &sink);
    Finit();
}

// --- G3ContourIntersectorSink ---------------------------------------------------

G3ContourIntersectorSink::G3ContourIntersectorSink(G3ContourIntersector* target) : intersector(target) {}

void G3ContourIntersectorSink::Begin(int, int, int) {}

void G3ContourIntersectorSink::End() { intersector->UnloadEnd(); }

// The sweep's result group sign (1) becomes UnloadBegin's argument.
void G3ContourIntersectorSink::GroupBegin(int, int sign) { intersector->UnloadBegin(sign); }

void G3ContourIntersectorSink::GroupEnd() {}

void G3ContourIntersectorSink::ContourBegin(double* p, int, int) { intersector->ContourBeginUnload(p); }

void G3ContourIntersectorSink::ContourSegment(double* p, int datum, int type) {
    // The loader's order (point, datum, type) becomes the host's order (point, type, datum).
    intersector->ContourUnloadSegment(p, static_cast<SEGMENT_TYPE>(type), datum);
}

void G3ContourIntersectorSink::ContourEnd() { intersector->ContourEndUnload(); }

// Result streams carry no triangles.
void G3ContourIntersectorSink::Triangle(double*, double*, double*, int, int, int) {}
