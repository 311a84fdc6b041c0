// Size function for display scaling.
#ifndef TRELVIK_FOUNDATION_GPRESS_H
#define TRELVIK_FOUNDATION_GPRESS_H

#include <trelvik/foundation/TrelvikExport.h>

class TRELVIK_API GPress {
public:
    // minsize = sqrt(2) / scale, or sqrt(2) for a scale too small to divide
    // by. Always answers true.
    static bool init(double scale);
    // The smallest size worth drawing: minsize itself (not squared).
    static double MINSIZE2();
    // Distance of (x1, y1) and (x2, y2).
    static double getSizeXY(double x1, double y1, double x2, double y2);

    // 0 until init is called.
    static double minsize;

private:
    GPress();
};

#endif
