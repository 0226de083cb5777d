;expect 19:2
G92 G4
