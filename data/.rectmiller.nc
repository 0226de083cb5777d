(rect miller: a rectangular pocket cleared in rows along X, then one pass around its wall)
(the pocket's corner is at work zero and it extends to +X and +Y; Z0 is the top face)
(change the values below to suit the job: they start as the rect miller panel shows them)
G90 G21 G17
#1=100.0 ; width of the pocket along X, mm
#2=100.0 ; height of the pocket along Y, mm
#3=2.0 ; cutter space: distance between two rows, mm
#4=3.175 ; cutter diameter, mm
#5=0.1 ; curve depth: depth of the pocket, mm
#6=0.1 ; depth cut in one pass, mm
#7=5.0 ; safe height above the top face, mm
#8=600 ; cutting feed, mm/min
#9=150 ; plunge feed, mm/min
#10=12000 ; spindle speed, rpm
(the tool centre stays one cutter radius inside the wall)
#11=#4/2
#12=#11 ; left X
#13=#1-#11 ; right X
#14=#11 ; bottom Y
#15=#2-#11 ; top Y
#16=0 ; depth reached
G0 Z#7
M3 S#10
WHILE [#16 LT #5-0.0001] DO 1
#16=#16+#6
IF [#16 LE #5] GOTO 10
#16=#5
N10 G0 X#12 Y#14
G1 Z-#16 F#9
#17=#14 ; Y of the current row
WHILE [#17 LE #15] DO 2
G1 X#13 Y#17 F#8
#17=#17+#3
IF [#17 GT #15] GOTO 20
G1 Y#17
G1 X#12
#17=#17+#3
IF [#17 GT #15] GOTO 20
G1 Y#17
END 2
(the wall pass takes the strip the rows left at the top and the scallops at the ends)
N20 G1 X#12 Y#14 F#8
G1 X#13
G1 Y#15
G1 X#12
G1 Y#14
G0 Z#7
END 1
M5
G0 X0 Y0
M30
