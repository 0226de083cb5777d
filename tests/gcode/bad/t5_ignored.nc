;expect none
T5
