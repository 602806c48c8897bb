% SOLVE_ELASTIC_NEWTON  Resting shape of an elastic chain by Newton's method on its KKT conditions.
%
%   [chain, info] = solve_elastic_newton(chain, target)
%   [chain, info] = solve_elastic_newton(chain, target, opts)
%
% The solver to use for the elastic chain at any size, compiled (the C++
% solver layer, solver/, through quenmir_solve_elastic; the same solve as
% Python's quenmir.solve_elastic, bit for bit): exact second derivatives, a
% banded KKT solve per step, and a globalisation that starts from any
% chain, feasible or not.  Hard constraints c_h = 0: the joint gaps, the
% clamp and the anchor (cols.hard of chain_columns).  Energy
%
%   E = kappa/2 |c_bend|^2 + contact energy   (c_bend: bend residuals, rad),
%
% whose gradient is grad = kappa G_bend c_bend + g.  The answer is a local
% minimum of E under the hard constraints with the anchor at target (3 x 1,
% length units): a KKT point of the Lagrangian E + y' c_h,
% grad + G_h y = 0, c_h = 0, at which the Newton matrix has the inertia of
% a minimum.
%
% The method (docs/solvers.md): the Newton step with inertia correction,
% W + tau M, M the joints' metric J + 1e-4 D, tau raised until the matrix
% is that of a minimum, then brought within a factor 1.2 of the smallest
% such tau; tau as the inverse radius of a trust region on the l1 merit
% E + sum_k nu_k |c_h,k|, a poorly predicted step tried again with the
% second-order correction of the hard constraints and the correction along
% the residuals' curvature, a well predicted one extended along itself; no
% body turns by more than opts.maxTurn in a step, and the joints are closed
% after it.  A continuation moves the anchor target from where it is
% towards target: the first increment is the whole move over opts.stages,
% an increment whose solve fails (opts.stageSteps, or no progress in 20
% steps) is cut back to a quarter from the last solved pose, the rest of
% the move tried whole again once a cut-back increment is solved;
% intermediate poses are solved to opts.stageTolerance only.  When the
% chain as given is not at rest under its contact energy (no
% chain_prestress) but is without it, the contact strength grows with the
% move.  At a converged end the Newton matrix's inertia says whether it is
% a strict local minimum; a saddle point is left along its most negative
% curvature and the final target solved again (up to three times).  A
% stage that fails beside a bend angle at 0 or pi whose rest angle lies
% beyond that end (a kink of the energy) has it named in the message.
%
% Termination is relative, in the chain's own units: the hard residuals
% over the rod length, the dual residual in energy units over the largest
% force in play, measured with the pose's least-squares multipliers.  The
% tolerance is raised to the rounding floor of the forces when it lies
% below it (info.tolerance).  converged is true only when the final target
% is reached and both hold.  Before any step, a target beyond the fully
% stretched chain ends as 'unreachable', and N = 1 or 2, whose hard
% constraints fix every coordinate, as 'noFreedom' unless the chain
% already meets them at the target.
%
% Output info: status ('converged', 'stalled', 'stepLimit', 'unreachable',
% 'noFreedom', 'nonFinite', 'interrupted' (opts.callback asked to stop, or
% Ctrl-C; the chain is the last accepted pose), 'saddle' (a KKT point with
% negative curvature the escape could not leave); every other end than
% 'converged' raises the warning chain:<status>), message, converged,
% iterations (Newton steps in all), inertia (of the unregularised Newton
% matrix at the end: [6N, 3N+6, 0] at a strict local minimum; NaN NaN NaN
% when unknown; the message says which), tolerance (the relative tolerance
% met), multipliers (y at the end, in the order of cols.hard), seconds
% (evaluation, factorisation, linear, step, total), counts (newtonSteps,
% trialSteps, trialPoses, factorisations, fallbacks, leastSquares,
% evaluations), unstableDirections (at a saddle end), the per-stage record
% steps, reasons ('converged', 'step limit', 'no progress', 'no acceptable
% step', 'inertia', 'non-finite', 'interrupted'), fractions (of the move
% reached after each stage), and the iteration log, one entry per
% evaluated pose (the start of every stage included): stage, energy,
% merit, hardNorm (|c_h|_inf), dualNorm (|grad + G_h y|_inf), kkt
% (relative, the larger of the two relative residuals), stepLength, tau,
% correction (1 after a second-order correction of the hard constraints,
% 2 after a correction along the residuals' curvature, 3 after a well
% predicted step was extended along itself, 4 after a move off a saddle
% point on the way along its directions of negative curvature);
% meritChange, one entry per accepted step; path and snaps (below).
%
% Options (opts fields; an unknown name or a bad value is refused, with the
% same message in Octave, MATLAB and Python; the solver's one table):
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
% and the host's own:
%  callback         (none) a function handle, called once per evaluated pose
%                   and at every stage's end with a record (stage, step,
%                   stageEnd, reason, fraction, iteration, kkt, seconds,
%                   secondsLeft, energy, merit, hardNorm, ...); returning
%                   true ends the solve as 'interrupted'
%
% Which mode: a soft chain has many resting shapes for one tip position,
% and the two modes can end at different ones.  'direct' (the default)
% goes straight for a resting shape at the target (the continuation only
% helps where that stalls) and often finds a lower energy.  'path' follows
% the quasi-static path from the start: the shape that a slow move of the
% tip leads to, which is what an experiment shows; pick it when the chain
% is really moved slowly, or when the snap-throughs on the way matter.
% info.path records the minima on the way (in 'direct', every solved
% stage): fraction (1 x K, of the move), force (3 x K, the force of the
% anchor on the tip) and energy (1 x K).  info.snaps lists the
% snap-throughs of 'path' (a struct array, empty in 'direct'): fraction
% (where the followed minimum ends at a fold), energyJump (the energy after
% the jump less the energy before, at the same loads, < 0) and body
% (1-based, the body whose origin moved most).
%
% Progress: verbose 1 prints a compact line once the solve has run about
% 2 s (opts.progressInterval), then as often, and the end; 2 a line per
% Newton step; 0 nothing.  Ctrl-C ends the solve cleanly in Octave: status
% 'interrupted' and the last accepted pose (MATLAB documents no way for a
% compiled function to see a pending Ctrl-C: there use opts.callback).
function [chain, info] = solve_elastic_newton(varargin)
  caller = 'solve_elastic_newton';
  [chain, target, opts] = check_solver_arguments(caller, 'solve_elastic_newton(chain, target, opts)', varargin{:});
  % The options are the compiled solver's to check, by its one table.
  [chain, info] = quenmir_solve_elastic(chain, target, opts, caller);
end
