print("Hello from the VelkaMax!")
