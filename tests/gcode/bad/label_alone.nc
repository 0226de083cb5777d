;expect 22:2
N10
G1 X1
