% QUENMIR_SOLVE_ELASTIC  The compiled Newton-KKT solver of the elastic chain: its resting shape with the anchor at a target.
%
%   [chain, info] = quenmir_solve_elastic(chain, target)
%   [chain, info] = quenmir_solve_elastic(chain, target, opts)
%   text = quenmir_solve_elastic('options')
%   [...] = quenmir_solve_elastic(chain, target, opts, caller)
%
%   The compiled solve behind solve_elastic_newton (its help describes the
%   problem, the method and every field of info); call that one from the
%   toolbox.  chain is a chain struct (chain_build; every field of
%   chain_fields, real, finite, of its size), target the anchor's target, a
%   real finite 3-vector; opts a struct of options, or [].  The chain
%   returned is the given struct with its solved fields replaced, each in
%   the shape it came in; nothing given is modified.  caller, when given,
%   is the name every message and warning starts with (solve_elastic_newton
%   passes its own).
%
%   Every end other than 'converged' ('stalled', 'stepLimit',
%   'unreachable', 'noFreedom', 'nonFinite', 'interrupted', 'saddle')
%   raises the warning chain:<status>.  A refused argument raises
%   chain:badChain or chain:badArgument, a refused option chain:badOption,
%   each message naming it; an error of opts.callback ends the solve with
%   chain:callbackFailed.
%
%   quenmir_solve_elastic('options') returns the options' help text: the
%   list below, from the solver's one table (the same list in Python's
%   quenmir.solver_options()).
%
%   Options (opts fields; an unknown name or a bad value is refused with
%   the table's message, the same in Octave, MATLAB and Python):
%  kappa            (1) stiffness of the bend springs, energy per rad^2
%  tolerance        (1e-10) relative KKT tolerance at the final target
%  stageTolerance   (1e-06) relative KKT tolerance of intermediate poses
%  stages           (1) the first increment of the move is 1/stages of it
%  maxSteps         (1000) Newton steps in all
%  stageSteps       (200) Newton steps per increment before it is cut back
%  maxTurn          (1) largest rotation of a body in one step, rad
%  globalisation    ('trust-region') a trust region on the l1 merit (the only globalisation)
%  tauFloor         (1e-08) first inertia correction, times the stiffness scale kappa + 2 contactStrength / contactWidth^2
%  delta            (1e-12) the multipliers' diagonal (times 1/scale), shifted out by delta y on the right-hand side
%  secondOrder      (true) correct a poorly predicted step
%  closeJoints      (true) close the joints exactly after every step
%  regularise       ('joints') the inertia correction's metric: the joints' relative rotations plus 1e-4 of every rotation
%  multipliers      ([]) initial hard multipliers, 3N + 6 (empty: least-squares multipliers at the start)
%  verbose          (1) 0 quiet; 1 progress lines on solves longer than 2 s, and the end; 2 also a line per Newton step
%  mode             ('direct'; or 'path') how the move is made: 'direct', straight for a resting shape at the target; 'path', the quasi-static path (snap-throughs reported)
%  progressInterval (2) seconds between progress lines at verbose 1
%   and the host's own:
%  callback         (none) a function handle, called once per evaluated pose
%                   and at every stage's end with a record (stage, step,
%                   stageEnd, reason, fraction, trying, iteration, kkt,
%                   seconds, secondsLeft, energy, merit, hardNorm, dualNorm,
%                   stepLength, tau, correction, meritChange); returning
%                   true ends the solve as 'interrupted' with the last
%                   accepted pose
%
%   Ctrl-C: in Octave the solve looks for a pending interrupt once per
%   evaluated pose and ends cleanly, status 'interrupted', with the last
%   accepted pose (an interrupt that arrives while opts.callback runs
%   interrupts the callback, Octave's way, and the solve with it).  MATLAB
%   documents no way for a MEX function to see a pending Ctrl-C, so the
%   MATLAB build stops only through opts.callback (or the step limits).
%
%   Building: as for quenmir (help quenmir): the package compiles it as it
%   installs; from the sources run build_quenmir, CMake, or
%   scripts/package.sh.
