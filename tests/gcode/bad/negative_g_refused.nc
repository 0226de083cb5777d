;expect 7:3
M-3
G-1 X1
G1 X2
