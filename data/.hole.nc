(hole: a round hole cut by a helix down its wall, then one flat turn at the bottom)
(the hole's centre is at work zero; Z0 is the top face)
(change the values below to suit the job: they start as the hole panel shows them)
(a hole no wider than the cutter is drilled in pecks instead)
G90 G21 G17
#1=8.0 ; hole depth, mm
#2=3.175 ; cutter diameter, mm
#3=2.0 ; cutter space, mm (a helix needs no step-over; kept with the panel's values)
#4=5 ; hole diameter, mm
#5=0.3 ; per depth: depth of one helix turn or one peck, mm
#6=5.0 ; safe height above the top face, mm
#7=300 ; cutting feed, mm/min
#8=100 ; plunge feed, mm/min
#9=12000 ; spindle speed, rpm
#10=[#4-#2]/2 ; radius of the tool centre's path
#11=0 ; depth reached
G0 Z#6
M3 S#9
IF [#10 LT 0.01] GOTO 50
G0 X#10 Y0
G1 Z0 F#8
WHILE [#11 LT #1-0.0001] DO 1
#12=#11 ; depth at the start of this turn
#11=#11+#5
IF [#11 LE #1] GOTO 10
#11=#1
N10 #13=[#12+#11]/2
G3 X-#10 Y0 Z-#13 I-#10 J0 F#7
G3 X#10 Y0 Z-#11 I#10 J0
END 1
G3 X-#10 Y0 I-#10 J0
G3 X#10 Y0 I#10 J0
G1 X0 Y0
G0 Z#6
GOTO 90
(pecks: down by one per depth, back up to clear the chips, down again)
N50 G0 X0 Y0
G1 Z0 F#8
WHILE [#11 LT #1-0.0001] DO 2
#11=#11+#5
IF [#11 LE #1] GOTO 60
#11=#1
N60 G1 Z-#11 F#8
G0 Z0.5
G0 Z-[#11-0.2]
END 2
G0 Z#6
N90 M5
M30
