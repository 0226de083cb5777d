;expect 6:2
G1 X1 @
