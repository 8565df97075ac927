print("unreached")
def broken(:
    pass
