;expect 6:3
G1 X1 F100
G1 X2 Q0.5
