;expect 22:3
G1 X1
G1 X