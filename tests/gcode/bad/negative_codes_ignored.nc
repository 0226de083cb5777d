;expect none
G-1 X1
M-3
