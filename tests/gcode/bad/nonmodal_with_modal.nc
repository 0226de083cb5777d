;expect 18:2
G4 G1
