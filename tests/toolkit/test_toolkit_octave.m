% The toolbox's thin calls of the toolkit's core: chain_build against the
% Octave arithmetic it replaced (bit for bit), chain_from_curve rebuilding
% chain_build's chains, at rest as built, solved after a tip move, and the
% refusals of chain_from_curve.
function test_toolkit_octave()
  bits = @(a) typecast(a(:), 'uint64');

  % chain_build: the compiled chain is the one the Octave code made.
  for N = [1 2 3 4 9 120]
    for v = {[1 0.05 1 0.35], [0.7 0.2 1.3 0]}
      o = v{1};
      reference = chain_build_reference(N, o(1), o(2), o(3), o(4));
      built = chain_build(N, struct('length', o(1), 'contactStrength', o(2), 'contactWidth', o(3), 'siteOffset', o(4)));
      assert(isequal(fieldnames(built), fieldnames(reference)));
      names = fieldnames(reference);
      for k = 1:numel(names)
        a = reference.(names{k});
        b = built.(names{k});
        assert(isequal(size(a), size(b)) && isequal(bits(a), bits(b)), 'chain_build(%d): %s differs', N, names{k});
      end
    end
  end

  % The contact energy: the bits of the Octave formula it replaced, on moved chains.
  for N = [4 12 300]
    chain = chain_build(N, struct('contactStrength', 0.3, 'contactWidth', 1.7));
    chain = apply_chain_step(chain, 0.1 * sin(1:6 * N).');
    d = chain.contactSiteA(:, 1:N-3) - chain.contactSiteB(:, 4:N);
    assert(chain_contact_energy(chain) == chain.contactStrength * sum(exp(-sum(d .^ 2, 1) / chain.contactWidth ^ 2)));
  end
  assert(chain_contact_energy(chain_build(3)) == 0);

  % chain_from_curve rebuilds chain_build's chain from its joints and frames.
  for N = [1 2 30]
    built = chain_build(N);
    points = [built.contactSiteB(:, 1), built.bodyPose(1:3, :) + built.distalOffset];
    [rebuilt, info] = chain_from_curve(points, struct('axisA', built.axisA));
    names = fieldnames(built);
    for k = 1:numel(names)
      assert(isequal(size(rebuilt.(names{k})), size(built.(names{k}))), names{k});
      assert(max([0; abs(rebuilt.(names{k})(:) - built.(names{k})(:))]) < 1e-12, 'from_curve(%d): %s', N, names{k});
    end
    assert(norm(info.translation) < 1e-13 && isempty(info.kinks.index));
  end

  % A helix, built with the defaults: at rest, balanced without contact, and
  % solved after a tip move of 5% of its length.
  N = 300;
  s = linspace(0, 3 * 2 * pi, N + 1);
  points = [cos(s); sin(s); 0.25 * s];
  [chain, info] = chain_from_curve(points, struct('contactStrength', 0));
  assert(all(info.translation == -(points(:, N) + points(:, N + 1)) / 2));
  assert(all(chain.bodyPose(1:3, N) == 0));
  c = chain_constraints(chain);
  cols = chain_columns(N);
  assert(all(c(cols.bend) == 0) && norm(c, inf) < 1e-13);
  check = verify_equilibrium(chain, chain.anchorTarget, 1);
  assert(check.dual < 1e-12, 'as built the springs are at rest: dual %g', check.dual);
  length_ = sum(sqrt(sum(diff(points, 1, 2) .^ 2, 1)));
  target = chain.anchorTarget + 0.05 * length_ * [1; 0; 0];
  [settled, report] = solve_elastic_newton(chain_from_curve(points), target, struct('verbose', false));
  check = verify_equilibrium(settled, target, 1);
  assert(report.converged && check.hard < 1e-9 && check.dualRelative < 1e-6 && check.tip < 1e-9, ...
         'helix: converged %d, hard %g, dual %g', report.converged, check.hard, check.dualRelative);

  % A planar curve whose axisA is its plane's normal: the kinks are named.
  t = linspace(0, 1, 21);
  quiet = warning('off', 'chain:restAngleKink');
  [~, info] = chain_from_curve([cos(t); sin(t); 0 * t], struct('lastAxisA', [0; 0; 1]));
  warning(quiet);
  assert(numel(info.kinks.index) == 19 && all(info.kinks.axis == 'A') && isequal(info.kinks.index, 1:19));
  lastwarn('');
  warning('error', 'chain:restAngleKink');  %#ok: raised as an error to catch it
  try
    chain_from_curve([cos(t); sin(t); 0 * t], struct('lastAxisA', [0; 0; 1]));
    error('no warning');
  catch err
    assert(strcmp(err.identifier, 'chain:restAngleKink'), err.identifier);
    assert(~isempty(strfind(err.message, 'restAngleA(1) = 0')) && ~isempty(strfind(err.message, 'opts.twist')), err.message);
  end
  warning('on', 'chain:restAngleKink');

  % chain_prestress against the Octave arithmetic it replaced (one sparse
  % solve with A A'), to the conditioning of the system; chain_kkt_check
  % against verify_equilibrium's backslash.
  for N = [2 5 60]
    for kappa = [1 0.1]
      chain = chain_build(N, struct('contactStrength', 0.05, 'contactWidth', 1.5));
      [ours, y] = chain_prestress(chain, kappa);
      [theirs, yReference] = chain_prestress_reference(chain, kappa);
      shift = max(abs([ours.restAngleA - theirs.restAngleA, ours.restAngleB - theirs.restAngleB, ...
                       ours.restAngleC - theirs.restAngleC, 0]));
      assert(shift < 1e-11 / kappa && max(abs(y - yReference)) < 1e-11, 'prestress N=%d: %g', N, shift);
      v = chain_kkt_check(ours, kappa);
      w = verify_equilibrium(ours, ours.anchorTarget, kappa);
      assert(v.hard == w.hard && abs(v.energy - w.energy) <= 1e-15 * abs(w.energy));
      assert(v.dualRelative < 1e-12 && w.dualRelative < 1e-12, 'kkt check N=%d: %g %g', N, v.dualRelative, w.dualRelative);
      if (N > 4)
        unbalanced = chain_kkt_check(chain, kappa);
        w = verify_equilibrium(chain, chain.anchorTarget, kappa);
        assert(abs(unbalanced.dual - w.dual) < 1e-12 * w.dual && unbalanced.dualRelative > 1e-3);
      end
    end
  end
  % Frames that never twist cannot be balanced, twisted ones can.
  t = 0.05 * (0:200);
  arc = [3 * cos(t); 3 * sin(t); 0 * t];
  quiet = warning('off', 'chain:restAngleRange');
  warning('error', 'chain:prestressImbalance');  %#ok: raised as an error to catch it
  try
    chain_prestress(chain_from_curve(arc), 1);
    error('test:noWarning', 'no imbalance warning');
  catch err
    assert(strcmp(err.identifier, 'chain:prestressImbalance'), '%s', err.identifier);
    assert(~isempty(strfind(err.message, 'give the frames a twist')), '%s', err.message);
  end
  warning(quiet);
  balanced = chain_prestress(chain_from_curve(arc, struct('twist', 0.05 * (0:199))), 1);
  warning('on', 'chain:prestressImbalance');
  assert(chain_kkt_check(balanced, 1).dualRelative < 1e-10);

  % Refusals, each by name.
  for bad = {{chain_build(3)}, {chain_build(3), 0}, {chain_build(3), [1 2]}, {chain_build(3), NaN}}
    try
      chain_kkt_check(bad{1}{:});
      error('test:notRefused', 'chain_kkt_check was not refused');
    catch err
      assert(strcmp(err.identifier, 'chain:badArgument'), err.identifier);
      assert(~isempty(strfind(err.message, 'chain_kkt_check: the second argument (kappa')), err.message);
    end
  end
  try
    chain_kkt_check(struct('bodyCount', 2), 1);
    error('test:notRefused', 'not refused');
  catch err
    assert(strcmp(err.identifier, 'chain:badChain'), err.identifier);
  end
  good = [0 1 1; 0 0 1; 0 0 0];
  cases = {
    {},                                    'chain:badArgument', 'the first argument (points) must be a real 3 x (N+1)'
    {ones(2, 4)},                          'chain:badArgument', 'got a 2 x 4 double'
    {good(:, 1)},                          'chain:badArgument', 'got a 3 x 1 double'
    {single(good)},                        'chain:badArgument', 'got a 3 x 3 single'
    {good * 1i},                           'chain:badArgument', 'complex'
    {[good; good]},                        'chain:badArgument', 'got a 6 x 3 double'
    {good, 3},                             'chain:badArgument', 'the second argument (opts) must be a struct'
    {[0 1 1; 0 NaN 1; 0 0 0]},             'chain:badCurve',    'points(:, 2) must be finite'
    {[0 1 1; 0 0 0; 0 0 0]},               'chain:badCurve',    'points(:, 2) and points(:, 3) are equal'
    {[0 1 0; 0 0 0; 0 0 0]},               'chain:badCurve',    'turns back on itself at points(:, 2)'
    {good, struct('colour', 1)},           'chain:badOption',   'unknown option ''colour'''
    {good, struct('contactWidth', 0)},     'chain:badOption',   'opts.contactWidth must be a real finite number > 0'
    {good, struct('twist', [1 2 3])},      'chain:badOption',   'opts.twist must hold N = 2 angles'
    {good, struct('twist', [1 NaN])},      'chain:badOption',   'opts.twist must be a real finite vector'
    {good, struct('axisA', eye(3))},       'chain:badOption',   'opts.axisA must be 3 x N = 3 x 2, got 3 x 3'
    {good, struct('axisA', [1 0; 0 0; 0 1])}, 'chain:badOption', 'opts.axisA(:, 1) must stand off the rod of body 0'
    {good, struct('axisA', [0 0; 0 0; 1 1], 'twist', [0 0])}, 'chain:badOption', 'not with opts.twist'
    {good, struct('lastAxisA', [0 1 0])},  'chain:badOption',   'opts.lastAxisA must be a finite 3-vector standing off'
    {good, struct('lastAxisA', [0 1])},    'chain:badOption',   'opts.lastAxisA must be a 3-vector'
  };
  for k = 1:size(cases, 1)
    try
      chain_from_curve(cases{k, 1}{:});
      error('test:notRefused', 'case %d was not refused', k);
    catch err
      assert(strcmp(err.identifier, cases{k, 2}), 'case %d: %s (%s)', k, err.identifier, err.message);
      assert(~isempty(strfind(err.message, cases{k, 3})), 'case %d: %s', k, err.message);
      assert(strncmp(err.message, 'chain_from_curve: ', 18), 'case %d: %s', k, err.message);
    end
  end
  % The modules themselves, called directly, refuse before they touch data.
  c3 = chain_build(3);
  fields = struct2cell(c3).';
  args = [{3, 21, 6}, fields(2:end)];   % quenmir's 18 inputs
  modules = {
    @() quenmir_chain_build(3),                                   'quenmir:argumentCount', 'takes 5 inputs'
    @() quenmir_chain_build({3}, 1, 0.05, 1, 0.35),               'quenmir:badType',       'input 0 (N) must be a real full double array, got cell'
    @() quenmir_chain_build(3, [1 2], 0.05, 1, 0.35),             'quenmir:badLength',     'input 1 (length) must be one double'
    @() quenmir_chain_build(3, 1, 0.05, 1, -1),                   'chain:badOption',       'opts.siteOffset must be'
    @() quenmir_chain_build(@sin, 1, 0.05, 1, 0.35),              'quenmir:badType',       'got function_handle'
    @() quenmir_chain_from_curve(ones(3, 2), 0.05, [], []),       'quenmir:argumentCount', 'takes 7 inputs'
    @() quenmir_chain_from_curve(ones(1, 5), 0.05, [], [], [], [], []), 'quenmir:badLength', '3 coordinates per point'
    @() quenmir_chain_from_curve(good, 0.05, [], [], [1 2 3], [], []),  'quenmir:badLength', 'input 4 (twist) must be empty or hold N = 2'
    @() quenmir_chain_from_curve(good, 0.05, [], [], [], [], sparse([0; 0; 1])), 'quenmir:badType', 'input 6 (lastAxisA)'
    @() quenmir_contact_energy(args{1:17}),                        'quenmir:argumentCount', 'takes 18 inputs'
    @() quenmir_chain_prestress(args{:}),                          'quenmir:argumentCount', 'takes 19 inputs'
    @() quenmir_chain_prestress(args{:}, 'k'),                     'quenmir:badType',       'input 18 (kappa)'
    @() quenmir_kkt_check(args{1:9}, zeros(1, 12), args{11:end}, 1), 'quenmir:badLength', 'input 9 (proximalOffset) must hold exactly 9 doubles'
    @() quenmir_chain_prestress(args{1:12}, zeros(1, 17), args{14:end}, 1), 'quenmir:badLength', 'input 12 (bodyPose) must hold exactly 21'
    @() quenmir_kkt_check(args{:}, -1),                            'chain:badArgument',     'chain_kkt_check: the second argument (kappa'
    @() quenmir_kkt_check(args{1:12}, single(args{13}), args{14:end}, 1), 'quenmir:badType', 'input 12 (bodyPose)'
  };
  for k = 1:size(modules, 1)
    try
      modules{k, 1}();
      error('test:notRefused', 'module case %d was not refused', k);
    catch err
      assert(strcmp(err.identifier, modules{k, 2}), 'module case %d: %s (%s)', k, err.identifier, err.message);
      assert(~isempty(strfind(err.message, modules{k, 3})), 'module case %d: %s', k, err.message);
    end
  end
  disp('test_toolkit_octave: all passed');
end
