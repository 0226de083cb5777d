;expect 34:2
WHILE [0] DO 1
G1 X1
