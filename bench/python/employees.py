# A class hierarchy of employees: super().__init__ chains three deep,
# overridden methods that extend their base's through super().method(),
# an abstract base whose methods raise NotImplementedError, and reads of
# o.__class__ and type(o).__name__ for reports.

class Person:
    def __init__(self, name, age):
        self.name = name
        self.age = age

    def describe(self):
        return self.name + " (" + str(self.age) + ")"

    def tags(self):
        return ["person"]


class Employee(Person):
    def __init__(self, name, age, salary):
        super().__init__(name, age)
        self.salary = salary

    def describe(self):
        return super().describe() + " earns " + str(self.salary)

    def tags(self):
        return super().tags() + ["employee"]

    def pay(self):
        raise NotImplementedError("pay of " + self.__class__.__name__)

    def yearly(self):
        return self.pay() * 12


class Manager(Employee):
    def __init__(self, name, age, salary, reports):
        super().__init__(name, age, salary)
        self.reports = reports

    def describe(self):
        return super().describe() + " manages " + str(len(self.reports))

    def tags(self):
        return super().tags() + ["manager"]

    def pay(self):
        return self.salary + 100 * len(self.reports)


class Engineer(Employee):
    def __init__(self, name, age, salary, level):
        super().__init__(name, age, salary)
        self.level = level

    def tags(self):
        t = super().tags()
        t.append("engineer")
        return t

    def pay(self):
        return self.salary + 250 * self.level


class Intern(Engineer):
    def __init__(self, name, age):
        super().__init__(name, age, 1000, 0)

    def pay(self):
        return super().pay() // 2

    def describe(self):
        return "intern " + super().describe()


class Contractor(Employee):
    pass


def build(n):
    staff = []
    for i in range(n):
        k = i % 5
        name = "p%d" % i
        if k == 0:
            staff.append(Engineer(name, 20 + i % 30, 3000 + i % 700, i % 4))
        elif k == 1:
            staff.append(Intern(name, 19 + i % 5))
        elif k == 2:
            staff.append(Contractor(name, 30 + i % 20, 4000))
        elif k == 3:
            staff.append(Engineer(name, 25 + i % 17, 3500, 1 + i % 3))
        else:
            staff.append(Manager(name, 40 + i % 20, 6000, staff[-4:]))
    return staff


def report(staff):
    totals = {}
    counts = {}
    failed = 0
    desc_len = 0
    ntags = 0
    for s in staff:
        cls = s.__class__.__name__
        counts[cls] = counts.get(cls, 0) + 1
        try:
            totals[cls] = totals.get(cls, 0) + s.yearly()
        except NotImplementedError as e:
            failed += 1
            if failed == 1:
                print("not implemented:", e)
        desc_len += len(s.describe())
        ntags += len(s.tags())
        if type(s).__name__ != cls or s.__class__ is not type(s):
            print("class mismatch")
    return totals, counts, failed, desc_len, ntags


staff = build(600)
print(staff[4].describe())
print(staff[1].describe(), staff[1].tags())
for rnd in range(250):
    totals, counts, failed, desc_len, ntags = report(staff)
for k in sorted(totals):
    print(k, counts[k], totals[k])
print(failed, desc_len, ntags)
print([c.__name__ for c in Intern.__mro__])
