# A polymorphic zoo: a list of animals of several classes, each fed and
# moved through overridden methods; isinstance and issubclass dispatch on
# mixin classes; type() compared with classes; class attributes read
# through instances.

class Animal:
    legs = 4
    sound = "..."
    def __init__(self, name, weight):
        self.name = name
        self.weight = weight
        self.fed = 0
    def speak(self):
        return self.sound
    def eat(self, amount):
        self.fed += amount
        self.weight += amount * 0.1
    def move(self, t):
        return self.legs * t * 0.5

class Swimmer:
    def swim(self, t):
        return 2.0 * t

class Flyer:
    def fly(self, t):
        return 5.0 * t

class Dog(Animal):
    sound = "woof"
    def move(self, t):
        return Animal.move(self, t) * 1.5

class Cat(Animal):
    sound = "meow"

class Duck(Animal, Swimmer, Flyer):
    legs = 2
    sound = "quack"
    def eat(self, amount):
        super().eat(amount / 2)

class Fish(Animal, Swimmer):
    legs = 0
    sound = "blub"
    def move(self, t):
        return self.swim(t)

class Penguin(Animal, Swimmer):
    legs = 2
    sound = "squawk"
    def swim(self, t):
        return Swimmer.swim(self, t) * 1.2

KINDS = [Dog, Cat, Duck, Fish, Penguin]

def make(n):
    zoo = []
    for i in range(n):
        cls = KINDS[(i * 7) % len(KINDS)]
        zoo.append(cls(cls.__name__.lower() + str(i), 1.0 + i % 13))
    return zoo

def day(zoo, t):
    dist = 0.0
    sounds = {}
    for a in zoo:
        s = a.speak()
        sounds[s] = sounds.get(s, 0) + 1
        a.eat(1 + a.legs)
        if isinstance(a, Flyer):
            dist += a.fly(t)
        elif isinstance(a, Swimmer):
            dist += a.swim(t)
        else:
            dist += a.move(t)
        if type(a) is Dog:
            dist += 0.5
        elif type(a) == Cat:
            dist -= 0.25
    return dist, sounds

def classify(zoo):
    out = {}
    for a in zoo:
        cls = type(a)
        key = (issubclass(cls, Swimmer), issubclass(cls, Flyer), isinstance(a, (Dog, Cat)))
        out[key] = out.get(key, 0) + 1
    return out

zoo = make(1000)
total = 0.0
for d in range(500):
    dist, sounds = day(zoo, 1.0 + d % 3)
    total += dist
print(round(total, 3))
print(sorted(sounds.items()))
print(sorted(classify(zoo).items()))
print(round(sum(a.weight for a in zoo), 3), sum(a.fed for a in zoo))
print(zoo[2].name, zoo[2].legs, Duck.__mro__[1].__name__, Penguin.legs)
