%
O1000 (ENGRAVE PLATE)
(T1 D=3 - flat end mill)
G21 G90 G17
(2D Contour1 (2))
G0 X1 Y2 (rapid)
G1 Z-1 F100.0(Penetrate)
N100 (c)
G1 X5 (a) (b)
()
(MSG, check the clamps)
G1 Y5 () (end)
M30
%
