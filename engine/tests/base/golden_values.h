#pragma once
// The golden report (golden_report.h) as the native build computes it. The hash values were
// checked against an independent big-integer evaluation of the formula.
namespace kindra::golden {

inline constexpr const char* kExpected =
    "hash2 0 0 0 = 0\n"
    "hash2 1 0 0 = 0.50812446105017428\n"
    "hash2 0 1 7 = 0.76481746690459951\n"
    "hash2 -1 -1 1 = 0.94344112089449561\n"
    "hash2 12345 -6789 42 = 0.45636591232762808\n"
    "hash2 2147483647 -2147483648 -1 = 0.043592019016759471\n"
    "vnoise 0.5 0.5 3 = 0.44701170046977046\n"
    "vnoise 3.25 -1.75 3 = 0.46743697586604305\n"
    "vnoise -10.1 7.9 3 = 0.8920859613853559\n"
    "vnoise 1234.57 89.01 3 = 0.80916759676914984\n"
    "fbm 1.3 2.7 9 0 0.5 = 0\n"
    "fbm 1.3 2.7 9 1 0.5 = 0.57897346059652344\n"
    "fbm 1.3 2.7 9 5 0.5 = 0.44282918998801241\n"
    "blurCanvas 2.5 crc = 8b7a9363\n"
    "blurCanvas 20 crc = 82c3ff33\n"
    "chamfer sum = 27652.262235641479\n"
    "png round trip crc = 296410a0\n";

}  // namespace kindra::golden
