(Tarnex system library: the programs behind the cycle codes G81 to G89, G12 and G13.
 A cycle block such as "G81 X10 Y10 R1 Z-2 F100" runs program 9000 + code as a subprogram.
 The calling block's words arrive in #488 X, #489 Y, #490 Z, #491 A, #492 B, #493 C, #494 I,
 #495 J, #496 K, #497 R, #498 L, #499 P or H. In G90 an axis word that the block leaves out
 holds the current position, in G91 it holds 0. #449 is 1 after G99, return to the R plane, and
 -1 after G98, return to the initial level; #450 is 1 in G90 and -1 in G91; #451 to #454 hold
 the position X, Y, Z, A before the cycle. M99 restores the caller's G codes, and the block
 after the cycle moves in G1.
 Words of the drilling and boring cycles: X Y the hole position; R the plane from which the tool
 feeds, in G90 its Z, in G91 its distance from the initial level; Z the bottom of the hole, in G90
 its Z, in G91 its distance from the R plane; F the feed; P the dwell at the bottom in seconds; K the
 peck depth of G83. The initial level is the Z before the cycle, #453, so the return to it
 assumes that Z carries no G92 shift; use G99 after a G92 on Z.
 Local variables #1 to #9 are the cycles' own; no global variable is changed.)
(G81 drilling: rapid to X Y, rapid to the R plane, feed to Z, rapid back to the R plane after G99
 or to the initial level after G98.)
O9081
#1=#453
#2=#497
#3=#490
IF [#450 GT 0] GOTO 10
G91 G0 X#488 Y#489
#2=#1+#497
#3=#2+#490
GOTO 11
N10 G90 G0 X#488 Y#489
N11 G90 G0 Z#2
G1 Z#3
G0 Z#2
IF [#449 GT 0] GOTO 20
G0 Z#1
N20 #9=0
M99
(G82 drilling with dwell: as G81, with a dwell of P seconds at the bottom.)
O9082
#1=#453
#2=#497
#3=#490
IF [#450 GT 0] GOTO 10
G91 G0 X#488 Y#489
#2=#1+#497
#3=#2+#490
GOTO 11
N10 G90 G0 X#488 Y#489
N11 G90 G0 Z#2
G1 Z#3
G4 P#499
G0 Z#2
IF [#449 GT 0] GOTO 20
G0 Z#1
N20 #9=0
M99
(G83 peck drilling: each peck feeds K deeper than the one before and returns rapidly to the R
 plane to clear the chips; the next peck runs rapidly back to the depth already drilled. The
 last peck ends at Z. Without a positive K the hole is drilled in one peck. Then the return as
 in G81.)
O9083
#1=#453
#2=#497
#3=#490
IF [#450 GT 0] GOTO 10
G91 G0 X#488 Y#489
#2=#1+#497
#3=#2+#490
GOTO 11
N10 G90 G0 X#488 Y#489
N11 G90 G0 Z#2
#4=ABS[#496]
IF [#4 GT 0] GOTO 30
#4=ABS[#2-#3]
N30 #5=#2
WHILE [#5 GT #3] DO 1
G0 Z#5
#5=#5-#4
IF [#5 GT #3] GOTO 40
#5=#3
N40 G1 Z#5
G0 Z#2
END 1
IF [#449 GT 0] GOTO 20
G0 Z#1
N20 #9=0
M99
(G84 tapping: the spindle turns forward with M3 while the tool feeds to Z, dwells P seconds,
 reverses with M4 and feeds back to the R plane, where the spindle turns forward again; then the
 return as in G81.)
O9084
#1=#453
#2=#497
#3=#490
IF [#450 GT 0] GOTO 10
G91 G0 X#488 Y#489
#2=#1+#497
#3=#2+#490
GOTO 11
N10 G90 G0 X#488 Y#489
N11 G90 G0 Z#2
M3
G1 Z#3
G4 P#499
M4
G1 Z#2
M3
G0 Z#2
IF [#449 GT 0] GOTO 20
G0 Z#1
N20 #9=0
M99
(G85 boring: feed to Z and feed back out to the R plane; then the return as in G81.)
O9085
#1=#453
#2=#497
#3=#490
IF [#450 GT 0] GOTO 10
G91 G0 X#488 Y#489
#2=#1+#497
#3=#2+#490
GOTO 11
N10 G90 G0 X#488 Y#489
N11 G90 G0 Z#2
G1 Z#3
G1 Z#2
IF [#449 GT 0] GOTO 20
G0 Z#1
N20 #9=0
M99
(G86 boring with spindle stop: feed to Z, stop the spindle with M5, rapid out to the R plane, start
 the spindle again with M3; then the return as in G81.)
O9086
#1=#453
#2=#497
#3=#490
IF [#450 GT 0] GOTO 10
G91 G0 X#488 Y#489
#2=#1+#497
#3=#2+#490
GOTO 11
N10 G90 G0 X#488 Y#489
N11 G90 G0 Z#2
G1 Z#3
M5
G0 Z#2
M3
G0 Z#2
IF [#449 GT 0] GOTO 20
G0 Z#1
N20 #9=0
M99
(G87 boring with a stop for the operator: feed to Z, stop the spindle with M5 and pause with M0 so
 that the operator can back the tool off; on resume rapid out to the R plane and start the
 spindle with M3; then the return as in G81.)
O9087
#1=#453
#2=#497
#3=#490
IF [#450 GT 0] GOTO 10
G91 G0 X#488 Y#489
#2=#1+#497
#3=#2+#490
GOTO 11
N10 G90 G0 X#488 Y#489
N11 G90 G0 Z#2
G1 Z#3
M5
M0
G0 Z#2
M3
G0 Z#2
IF [#449 GT 0] GOTO 20
G0 Z#1
N20 #9=0
M99
(G88 boring with dwell and operator stop: feed to Z, dwell P seconds, stop the spindle with M5
 and pause with M0; on resume rapid out to the R plane and start the spindle with M3; then the return as
 in G81.)
O9088
#1=#453
#2=#497
#3=#490
IF [#450 GT 0] GOTO 10
G91 G0 X#488 Y#489
#2=#1+#497
#3=#2+#490
GOTO 11
N10 G90 G0 X#488 Y#489
N11 G90 G0 Z#2
G1 Z#3
G4 P#499
M5
M0
G0 Z#2
M3
G0 Z#2
IF [#449 GT 0] GOTO 20
G0 Z#1
N20 #9=0
M99
(G89 boring with dwell: feed to Z, dwell P seconds, feed back out to the R plane; then the
 return as in G81.)
O9089
#1=#453
#2=#497
#3=#490
IF [#450 GT 0] GOTO 10
G91 G0 X#488 Y#489
#2=#1+#497
#3=#2+#490
GOTO 11
N10 G90 G0 X#488 Y#489
N11 G90 G0 Z#2
G1 Z#3
G4 P#499
G1 Z#2
IF [#449 GT 0] GOTO 20
G0 Z#1
N20 #9=0
M99
(G12 circle clockwise: around the current position as the centre, with the I word as the
 radius: feed +I along X to the circle, one full clockwise circle, feed back to the centre. Z
 does not move.)
O9012
G91 G1 X#494 Y0
G2 X0 Y0 I-#494 J0
G1 X-#494 Y0
M99
(G13 circle counter-clockwise: as G12, the circle turning counter-clockwise.)
O9013
G91 G1 X#494 Y0
G3 X0 Y0 I-#494 J0
G1 X-#494 Y0
M99
