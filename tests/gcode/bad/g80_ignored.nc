;expect none
G80
G1 X1
