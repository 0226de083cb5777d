;expect 22:2
G1 #1=2
