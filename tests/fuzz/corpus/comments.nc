(comment
line)
%
N5 G0 X1 ; note
	G1 Y2G1 Z3
