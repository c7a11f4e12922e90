#pragma once
// The golden report (golden_report.h) as the native build computes it. The hash values were
// checked against an independent big-integer evaluation of the formula; the checksums of the
// per-pixel tips and grains (all but splatter and canvas) against the same generators written
// with JavaScript numbers and Math functions.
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
    "png round trip crc = 296410a0\n"
    "tip pencil 64x64 crc = c617cbeb\n"
    "tip chisel 96x96 crc = 02a837d3\n"
    "tip bristle 128x128 crc = 90eccede\n"
    "tip splatter 128x128 crc = 36d623d2\n"
    "tip charcoal 96x96 crc = bf99c4c1\n"
    "tip chalk 96x96 crc = d643cf70\n"
    "tip dot 32x32 crc = 9d9579c7\n"
    "tip flat 96x96 crc = 1d40f339\n"
    "tip hatch 96x96 crc = bc0b91ca\n"
    "tip crosshatch 96x96 crc = 4511cc9b\n"
    "tip wash 128x128 crc = 907ee947\n"
    "grain paper 256x256 crc = 9cd2c5fa\n"
    "grain rough 256x256 crc = ba6dc1c5\n"
    "grain canvas 256x256 crc = 0aad2cd5\n"
    "grain speckle 256x256 crc = adf1f35e\n"
    "grain hatch 256x256 crc = 7b183314\n"
    "grain crosshatch 256x256 crc = 93092786\n"
    "grain watercolor 256x256 crc = 8bc21127\n"
    "round tip 0 64x64 crc = cd2db8a6\n"
    "round tip 50 8x8 crc = 5fb87752\n"
    "round tip 85 512x512 crc = 0e37a1d0\n"
    "round tip 100 128x128 crc = 753a5c02\n";

}  // namespace kindra::golden
