; Estlcam-like header
// written by hand
% start of tape
G21 G90
  N10 G0 X1 Y1
   (indented comment)
G1 Z-0.5 F200 ; plunge
/N20 G0 X50 Y50
	N30 G1 X2 Y2
;
M30
%
