(circular miller: a circular pocket cleared in rings from its centre out to its wall)
(the pocket's centre is at work zero; Z0 is the top face)
(change the values below to suit the job: they start as the circular miller panel shows them)
G90 G21 G17
#1=10.0 ; circular radius: radius of the pocket, mm
#2=2.0 ; cutter space: distance between two rings, mm
#3=3.175 ; cutter diameter, mm
#4=0.1 ; curve depth: depth of the pocket, mm
#5=0.1 ; depth cut in one pass, mm
#6=5.0 ; safe height above the top face, mm
#7=600 ; cutting feed, mm/min
#8=150 ; plunge feed, mm/min
#9=12000 ; spindle speed, rpm
(the tool centre stays one cutter radius inside the wall)
#10=#1-#3/2 ; radius of the last ring
#11=0 ; depth reached
G0 Z#6
M3 S#9
WHILE [#11 LT #4-0.0001] DO 1
#11=#11+#5
IF [#11 LE #4] GOTO 10
#11=#4
N10 G0 X0 Y0
G1 Z-#11 F#8
#12=#2 ; radius of the current ring
WHILE [#12 LT #10] DO 2
G1 X#12 Y0 F#7
G3 X-#12 Y0 I-#12 J0
G3 X#12 Y0 I#12 J0
#12=#12+#2
END 2
(the last ring runs along the wall)
G1 X#10 Y0 F#7
G3 X-#10 Y0 I-#10 J0
G3 X#10 Y0 I#10 J0
G1 X0 Y0
G0 Z#6
END 1
M5
M30
