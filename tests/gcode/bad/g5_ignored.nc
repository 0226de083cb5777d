;expect none
G5 X1
