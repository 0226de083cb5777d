%
(ENGRAVE PLATE)
O1000
(T1 D=3 - flat end mill)
G21 G90 G17
(2D Contour1 [2])
(rapid)
G0 X1 Y2
(Penetrate)
G1 Z-1 F100.0
(c)
(a)
(b)
G1 X5
(MSG, check the clamps)
(end)
G1 Y5
M30
%
