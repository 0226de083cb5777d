;expect none
G1 X1
M30