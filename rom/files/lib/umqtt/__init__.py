# MQTT clients: umqtt.simple.MQTTClient.
