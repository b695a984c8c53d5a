package {{PACKAGE}};

import net.minecraft.core.Holder;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.effect.MobEffect;
import net.minecraft.world.effect.MobEffectInstance;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.player.Player;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.tick.EntityTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onEntityTick(EntityTickEvent.Post event) {
        if (!(event.getEntity() instanceof LivingEntity source) || !source.isAlive() || !(source.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        if (source.tickCount % {{INTERVAL}} != 0) {
            return;
        }
        if (!BuiltInRegistries.ENTITY_TYPE.getKey(source.getType()).toString().equals({{ENTITY}})) {
            return;
        }
        ResourceLocation effectKey = ResourceLocation.tryParse({{EFFECT}});
        Holder<MobEffect> effect = effectKey == null ? null : @effect(effectKey).orElse(null);
        if (effect == null) {
            return;
        }
        double radius = {{RADIUS}};
        for (Player player : serverLevel.getEntitiesOfClass(Player.class, source.getBoundingBox().inflate(radius), p -> p.distanceTo(source) <= radius)) {
            if (!player.isCreative() && !player.isSpectator()) {
                player.addEffect(new MobEffectInstance(effect, {{DURATION}}, 0), source);
            }
        }
    }
}
