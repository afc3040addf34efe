# The lookup dialogue both end-to-end checks of primelookup type: the keys,
# and the screen they give with the first 5000 primes in PRIMES.DAT.
dialogue_answers=(1 1000 9999 0)
dialogue_screen="Highest stored prime =        48611  No.      5000
Maximum number tested               2363029321

Ref.  Number  1
            1th Prime =              2
Ref.  Number  1000
         1000th Prime =           7919
Ref.  Number  9999
Too High
Ref.  Number  0
            0th Prime =           5000"
