from velka import I2C
