print("hello from the card")
x = 1 / 0
