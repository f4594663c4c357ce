#!/usr/bin/env python3
# Writes content/routes/race.json: the race tracks, from the table of variants below.
# Run from the project root after changing a variant.
import json, math
variants = [
  {"x": 0, "pieces": [("straight", {"length": 700}), ("arc", {"radius": 800, "angle": 15}),
                      ("straight", {"length": 600}), ("arc", {"radius": 800, "angle": -15}),
                      ("straight", {"length": 1000})],
   "limits": [(250, 90), (1250, 70), (1700, 90)], "race": [(1100, 6)], "finish": 2650,
   "crossings": [2050]},
  {"x": 3000, "pieces": [("straight", {"length": 500}), ("grade", {"length": 300, "grade": 0, "endGrade": 0.015}),
                         ("straight", {"length": 500, "grade": 0.015}), ("grade", {"length": 300, "grade": 0.015, "endGrade": 0}),
                         ("arc", {"radius": 600, "angle": -20}), ("straight", {"length": 1100})],
   "limits": [(200, 90), (900, 80), (1800, 90)], "race": [(750, 5), (2150, 7)], "finish": 2800,
   "crossings": [1500]},
  {"x": 6000, "pieces": [("straight", {"length": 400}), ("arc", {"radius": 700, "angle": -18}),
                         ("arc", {"radius": 700, "angle": 18}), ("straight", {"length": 800}),
                         ("arc", {"radius": 900, "angle": 12}), ("straight", {"length": 900})],
   "limits": [(150, 90), (700, 75), (1350, 90), (2250, 80)], "race": [(600, 5), (1600, 6), (2350, 4)],
   "finish": 2650, "crossings": [1100, 2000]},
]
pieces=[]; zones=[]; signals=[]; crossings=[]; finishes=[]
for vi, v in enumerate(variants, 1):
    for who, dx in (("P", 0), ("O", 14)):
        names=[]
        for k,(kind, args) in enumerate(v["pieces"]):
            name=f"{who}{vi}_{k+1}"
            p={"name": name, "kind": kind}; p.update(args)
            if k==0: p["start"]={"position":[v["x"]+dx,0,0],"heading":0}
            else: p["after"]=names[-1]
            names.append(name); pieces.append(p)
        def place(d):
            acc=0
            for (kind,args),name in zip(v["pieces"],names):
                L=args.get("length") or abs(args["radius"]*math.radians(args["angle"]))
                if d < acc+L: return {"piece": name, "at": round(d-acc,1)}
                acc+=L
            raise SystemExit(f"{d} past the line of variant {vi}")
        for d,limit in v["limits"]:
            z={"kind":"SpeedLimiter","SpeedLimit":limit}; z.update(place(d)); zones.append(z)
        for j,(d,secs) in enumerate(v["race"],1):
            s={"name":f"RaceSignal{vi}{who}{j}","side":"right" if who=="P" else "left","alert":140,
               "race":True,"raceSeconds":secs}; s.update(place(d)); signals.append(s)
        if who=="P":
            for j,d in enumerate(v["crossings"],1):
                c={"name":f"RaceCrossing{vi}_{j}","horn":150,"barrier":60}; c.update(place(d)); crossings.append(c)
        f={"name":f"Finish{vi}{who}"}; f.update(place(v["finish"])); finishes.append(f)
route={"track":{"pieces":pieces},"spawn":{"piece":"P1_1","at":130},"zones":zones,"signals":signals,"crossings":crossings,
       "finishes":finishes,
       "scenery":{"seed":7,"theme":"meadow","treeDensity":0.8,"buildingDensity":0.6,"hilliness":0.8}}
hdr="""// The race tracks: three variants, each two lines 14 m apart with the same shape and items,
// the player's (P) and the opponent's (O). Each line has its speed limits, race signals (red
// for a few seconds once a train meets the alert zone; running one loses the race) and a
// finish; the level crossings are on the player's lines. Keep the two lines of a variant alike.
"""
open('content/routes/race.json','w').write(hdr+json.dumps(route,indent=1)+"\n")
print(len(pieces), len(zones), len(signals), len(crossings), len(finishes))
