/*
 * Keeps the drawing-size threshold that init sets and measures distances in the plane.
 */
#include <trelvik/foundation/GPress.h>

#include <trelvik/foundation/GTolerance.h>

#include <cmath>

double GPress::minsize = 0.0;

bool GPress::init(double scale) {
    const double diagonal = std::sqrt(2.0);
    // A scale of 2 gives sqrt(2) / 2, about 0.707; a scale below the tolerance keeps sqrt(2).
    minsize = scale >= GTOL_PRESS_SCALE ? diagonal / scale : diagonal;
    return true;
}

double GPress::MINSIZE2() { return minsize; }

double GPress::getSizeXY(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}
